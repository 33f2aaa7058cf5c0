// Helpers for index tests (see ntx_fixture.h).

#include "ntx_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "ntx/page.h"
#include "ntx/verify.h"
#include "toolkit/platform.h"

// Takes the whole index file into memory once and decodes it from there, so an object shows the
// file as it was at construction and later writes need a new one. Entries come from a walk that
// starts at the root and reads each page through the same bounds-checked decoder. The free
// functions work on paths and the current directory instead.
Ntx_file::Ntx_file(const std::string& path) : bytes(read_file(path)) {}

static const unsigned char* at(const std::string& bytes, size_t offset) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// A file shorter than the 288 bytes tested for gives 0 here, so no header field is read past its
// end.
int32_t Ntx_file::root() const { return bytes.size() >= 288 ? hdr_root(at(bytes, 0)) : 0; }
int Ntx_file::key_size() const { return bytes.size() >= 288 ? hdr_key_size(at(bytes, 0)) : 0; }
int Ntx_file::max_items() const { return bytes.size() >= 288 ? hdr_max_items(at(bytes, 0)) : 0; }

Ntx_page Ntx_file::page(int32_t offset) const {
    Ntx_page p;
    // Negative offsets go first, since the cast would make them huge. With 2048 bytes, offset 1024
    // passes and 1025 fails.
    if (offset < 0 || static_cast<size_t>(offset) + 1024 > bytes.size()) {
        ADD_FAILURE() << "no page at " << offset;
        return p;
    }
    const unsigned char* page = at(bytes, static_cast<size_t>(offset));
    p.count = page_count(page);
    for (int j = 0; j <= max_items(); ++j) p.slots.push_back(page_slot(page, j));
    // Runs to count inclusive: the item after the last key still carries the rightmost child. The
    // second bound keeps a damaged count within the slot table.
    for (int k = 0; k <= p.count && k <= max_items(); ++k) {
        const unsigned char* item = page_item(page, k);
        p.items.push_back({item_child(item), item_recno(item),
                           std::string(reinterpret_cast<const char*>(item_key(item)), static_cast<size_t>(key_size()))});
    }
    return p;
}

static void collect(const Ntx_file& f, int32_t offset, std::vector<std::pair<std::string, int32_t>>& out, int depth) {
    // Ends the recursion when damaged child links form a cycle.
    if (depth > 20) return;
    Ntx_page p = f.page(offset);
    for (int k = 0; k < p.count; ++k) {
        if (p.items[k].child != 0) collect(f, p.items[k].child, out, depth + 1);
        out.emplace_back(p.items[k].key, p.items[k].recno);
    }
    if (!p.items.empty() && p.items[static_cast<size_t>(p.count)].child != 0)
        collect(f, p.items[static_cast<size_t>(p.count)].child, out, depth + 1);
}

std::vector<std::pair<std::string, int32_t>> Ntx_file::entries() const {
    std::vector<std::pair<std::string, int32_t>> out;
    collect(*this, root(), out, 0);
    return out;
}

std::string verify_fault(const std::string& path) {
    char fault[512];
    if (Ntx_verify(path.c_str(), fault, sizeof fault) == 0) return "";
    // A substitute text keeps a failure without a message distinct from success, which is the
    // empty string.
    return fault[0] != '\0' ? fault : "(fault without text)";
}

bool exists(const char* path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

static int note_sort_file(const char* entry, void* found) {
    const std::string name = entry;
    // More than 7 characters means something stands between "tmp" and ".srt": tmp1.srt matches,
    // tmp.srt does not.
    if (name.size() > 7 && name.compare(0, 3, "tmp") == 0 && name.compare(name.size() - 4, 4, ".srt") == 0)
        static_cast<std::vector<std::string>*>(found)->push_back(name);
    return 0;
}

std::vector<std::string> sort_files_left() {
    std::vector<std::string> found;
    os_each_name(".", note_sort_file, &found);
    return found;
}
