// Table files made byte by byte for the tests of reading other programs' files: a header,
// field descriptors and records exactly as given, so that a test can also make them wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DbfFieldBytes {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

// A dBASE III file: version byte, language byte (header byte 29), the fields, and the
// records (each with its deletion mark first, exactly as long as the fields together), the
// header counting `count` records (-1: as many as given) and an end mark after them.
inline std::string dbf_bytes(const std::vector<DbfFieldBytes>& fields, const std::vector<std::string>& records,
                             unsigned char version = 0x03, unsigned char language = 0, long count = -1) {
    auto le16 = [](std::string& s, size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    size_t header = 32 + 32 * fields.size() + 1;
    size_t record = 1;
    for (const DbfFieldBytes& f : fields) record += static_cast<size_t>(f.length);
    std::string out(header, '\0');
    out[0] = static_cast<char>(version);
    out[1] = 124; out[2] = 1; out[3] = 1;
    uint32_t n = count < 0 ? static_cast<uint32_t>(records.size()) : static_cast<uint32_t>(count);
    for (int k = 0; k < 4; ++k) out[4 + static_cast<size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
    le16(out, 8, static_cast<unsigned>(header));
    le16(out, 10, static_cast<unsigned>(record));
    out[29] = static_cast<char>(language);
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t at = 32 + 32 * i;
        out.replace(at, fields[i].name.size(), fields[i].name);
        out[at + 11] = fields[i].type;
        if (fields[i].type == 'C') {
            le16(out, at + 16, static_cast<unsigned>(fields[i].length));
        } else {
            out[at + 16] = static_cast<char>(fields[i].length);
            out[at + 17] = static_cast<char>(fields[i].decimals);
        }
    }
    out[header - 1] = 0x0D;
    for (const std::string& r : records) out += r;
    out += '\x1A';
    return out;
}

// A dBASE III memo file holding the texts in blocks of 512 bytes from block 1 on, each
// ended by two 0x1A; block_of[i] is the block text i starts in.
inline std::string dbt_bytes(const std::vector<std::string>& texts, std::vector<int>* block_of) {
    std::string out(512, '\0');
    int block = 1;
    for (const std::string& t : texts) {
        block_of->push_back(block);
        std::string body = t + "\x1A\x1A";
        body.resize((body.size() + 511) / 512 * 512, '\0');
        out += body;
        block += static_cast<int>(body.size() / 512);
    }
    out[0] = static_cast<char>(block & 0xFF);
    out[1] = static_cast<char>((block >> 8) & 0xFF);
    return out;
}
