// Arbitrary bytes as the index file of a valid table. The first byte chooses how much of
// a sound header the input keeps, so that the fuzzer reaches past the header checks: 0
// the bytes as they are; 1 the table's stamp and the expression; 2 a whole sound header
// for NAME, only the root and the pages from the input.

#include "ntx_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& table = fuzz_table();
    fuzz_write("T.dbf", table.data(), table.size());
    if (size == 0) return 0;
    int mode = data[0] % 3;
    std::string index(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode > 0) {
        if (index.size() < NTX_PAGE) index.resize(NTX_PAGE, '\0');
        unsigned char* h = reinterpret_cast<unsigned char*>(index.data());
        std::memset(h + NTX_KEY_EXPR, 0, 257);
        std::memcpy(h + NTX_KEY_EXPR, "NAME", 4);
        // Stamp bytes of the table header: 1-3 and 12-14.
        std::memcpy(h + NTX_STAMP, table.data() + 1, 3);
        std::memcpy(h + NTX_STAMP + 3, table.data() + 12, 3);
        h[NTX_STAMP + 6] = 0;
        if (mode == 2) {
            put_le16(h + NTX_SIGNATURE, 6);
            put_le16(h + NTX_VERSION, 1);
            put_le16(h + NTX_ITEM_SIZE, 16);
            put_le16(h + NTX_KEY_SIZE, 8);
            put_le16(h + NTX_MAX_ITEMS, ntx_max_items(8));
            put_le16(h + NTX_HALF_ITEMS, ntx_half_items(8));
        }
    }
    fuzz_write("K.ntx", index.data(), index.size());
    fuzz_exercise("K", "NAME");
    return 0;
}
