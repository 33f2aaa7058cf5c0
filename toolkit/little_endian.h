// How an integer sits in a file of the engines: little-endian, whatever the machine. The
// .dbf header and field descriptors, the .ntx pages and headers and the tools that show
// them all read and write their integers through these, so a byte order lives in one place.
#pragma once

#include <cstdint>

// The 16-bit number at p, signed (the header lengths and the page counts are read so).
inline int16_t get_le16(const unsigned char* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
// The 16-bit number at p, unsigned (page offsets).
inline uint16_t get_le16u(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The 32-bit number at p, signed.
inline int32_t get_le32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
// Stores the low 16 bits of v at p.
inline void put_le16(unsigned char* p, int v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// Stores v at p as four bytes.
inline void put_le32(unsigned char* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((u >> 24) & 0xFF);
}
