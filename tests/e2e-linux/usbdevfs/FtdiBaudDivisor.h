// The baud rate an FTDI chip takes from a SET_BAUDRATE request's wValue and
// wIndex, as FTDI's application note AN232B-05 ("Configuring FT232R, FT2232
// and FT232B Baud Rates") and the FT232H datasheet describe the divisor: 14
// bits of whole divisor and three bits of eighths (coded 0, 1/2, 1/4, 1/8,
// 3/8, 5/8, 3/4, 7/8) dividing a 3 MHz clock; whole divisors 0 and 1 stand
// for 1 and 1.5. The third bit of the eighths travels in wIndex: bit 0 on the
// single-port chips, bit 8 on the two-port FT2232 and on the H chips, whose
// wIndex low byte names the port. The H chips also have a 12 MHz clock,
// chosen by wIndex bit 9.
#pragma once

#include <cstdint>

namespace tavik_test {

enum class FtdiFamily {
    R,         // FT232R/FT232BM: one port
    DualPort,  // FT2232C/D: the low byte of wIndex names the port
    H,         // FT232H/FT2232H/FT4232H: the same, and a 12 MHz clock
};

struct FtdiBaud {
    double dBaud = 0;       // what the divisor gives
    uint32_t nEncoded = 0;  // the 17 (18 on H) divisor bits as sent
    bool bTwelveMHz = false;
};

FtdiBaud DecodeBaudDivisor(FtdiFamily family, uint16_t wValue, uint16_t wIndex);

}  // namespace tavik_test
