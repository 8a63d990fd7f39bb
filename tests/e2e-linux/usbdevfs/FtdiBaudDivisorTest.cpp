// The divisor the emulated chips decode: wValue and wIndex as libftdi 1.5
// sends them for each family, and the rate the chip then runs at.
#include <gtest/gtest.h>

#include "FtdiBaudDivisor.h"

namespace {

using tavik_test::DecodeBaudDivisor;
using tavik_test::FtdiFamily;

struct DivisorCase {
    FtdiFamily family;
    uint16_t wValue;
    uint16_t wIndex;
    double dBaud;
};

TEST(FtdiBaudDivisorTest, GivesTheRateEachFamilyIsSent) {
    const DivisorCase cases[] = {
        {FtdiFamily::R, 0xC04E, 0x0000, 38400.0},  // 78 1/8
        {FtdiFamily::R, 0x4138, 0x0000, 9600.0},   // 312 1/2
        {FtdiFamily::R, 0x001A, 0x0000, 3000000.0 / 26},
        {FtdiFamily::R, 0x0000, 0x0000, 3000000.0},           // 0 stands for 1
        {FtdiFamily::R, 0x0001, 0x0000, 2000000.0},           // 1 stands for 1.5
        {FtdiFamily::R, 0x000A, 0x0001, 3000000.0 / 10.375},  // 3/8: the third bit in wIndex
        {FtdiFamily::DualPort, 0xC04E, 0x0001, 38400.0},      // port A named
        {FtdiFamily::DualPort, 0x000A, 0x0102, 3000000.0 / 10.375},
        {FtdiFamily::H, 0x4138, 0x0201, 38400.0},  // 12 MHz clock, port A
        {FtdiFamily::H, 0x04E2, 0x0201, 9600.0},
        {FtdiFamily::H, 0xC04E, 0x0001, 38400.0},  // the 3 MHz clock
    };
    for (const DivisorCase& c : cases) {
        EXPECT_NEAR(DecodeBaudDivisor(c.family, c.wValue, c.wIndex).dBaud, c.dBaud, 1e-6)
            << std::hex << c.wValue << " " << c.wIndex;
    }
}

}  // namespace
