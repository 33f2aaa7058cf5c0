// The rows of a .dbf file read from its bytes, for where the host's Python cannot be started
// (under Wine): the header's field list, then each record not marked deleted, as
// dbf_rows.py prints them. It reads the layout itself, not through the table engine, so
// that a fault of the engine's reading cannot hide one of its writing.

#include <cctype>
#include <vector>

#include "tests/db/dbf_rows.h"
#include "tests/support/test_support.h"
#include "toolkit/codepage.h"

const bool kHostPython = false;

namespace {

int le16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// Python's str.strip(): white space off both ends.
std::string trimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    return text.substr(from, to - from);
}

struct Field {
    std::string name;
    char type;
    int length, decimals;
};

}  // namespace

std::string dbf_rows(const std::string& file) {
    std::string b = read_file(file);
    if (b.size() < 33) return "<no table: " + file + ">";
    size_t header = static_cast<size_t>(le16(b, 8)), record = static_cast<size_t>(le16(b, 10));
    std::vector<Field> fields;
    for (size_t at = 32; at + 32 <= header && b[at] != '\r'; at += 32) {
        std::string name = b.substr(at, 11);
        name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
        fields.push_back({name, b[at + 11], static_cast<unsigned char>(b[at + 16]),
                          static_cast<unsigned char>(b[at + 17])});
    }
    std::string out;
    for (const Field& f : fields) {
        if (!out.empty()) out += ';';
        out += f.name + "," + f.type + "," + std::to_string(f.length) + "," + std::to_string(f.decimals);
    }
    out += '\n';
    for (size_t at = header; record > 0 && at + record <= b.size() && b[at] != '\x1A'; at += record) {
        if (b[at] == '*') continue;
        size_t value = at + 1;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += '|';
            out += cp1251_from_utf8(trimmed(utf8_from_cp866(b.substr(value, static_cast<size_t>(fields[i].length)))));
            value += static_cast<size_t>(fields[i].length);
        }
        out += '\n';
    }
    return out;
}
