// The code-page table checked by an outside judge: Python's own codecs, run as a program.
// Linux only: the judge is the host's Python, which a Windows program under Wine cannot start.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"
#include "toolkit/codepage.h"

// Every one of the 128 high bytes of Windows-1251, checked by Python's own codecs (see
// cp866_check.py for the rules): a character both pages have lands on itself, any other
// on a counted stand-in that never makes another letter of it.
class CodepageCheck : public InTempDir {};

TEST_F(CodepageCheck, EveryHighByteGoesToItsCp866FormOrAFaithfulStandIn) {
    std::string mapped, counted;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char text[2] = {static_cast<char>(b), '\0'};
        size_t stand_ins = cp866_from_cp1251_in_place(text);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(text[0]));
        mapped += hex;
        counted += stand_ins ? "01 " : "00 ";
        EXPECT_EQ(static_cast<unsigned char>(text[0]), cp866_byte_of_cp1251(static_cast<unsigned char>(b)));
    }
    write_file("table.txt", mapped + "\n" + counted + "\n");
    Outcome check = run_program("/usr/bin/python3 " + source_dir() + "/tests/toolkit/cp866_check.py < table.txt");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "");
}

