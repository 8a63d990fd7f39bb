#include "FtdiBaudDivisor.h"

namespace tavik_test {

FtdiBaud DecodeBaudDivisor(FtdiFamily family, uint16_t wValue, uint16_t wIndex) {
    // The eighths each code stands for.
    static const int kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    FtdiBaud baud;
    const uint32_t nHighBit =
        family == FtdiFamily::R ? (wIndex & 0x0001u) : ((wIndex >> 8) & 0x0001u);
    baud.bTwelveMHz = family == FtdiFamily::H && (wIndex & 0x0200u) != 0;
    baud.nEncoded = wValue | (nHighBit << 16) | (baud.bTwelveMHz ? 0x20000u : 0u);
    const uint32_t nWhole = wValue & 0x3FFFu;
    const uint32_t nCode = ((wValue >> 14) & 0x3u) | (nHighBit << 2);
    double dDivisor = nWhole + kEighths[nCode] / 8.0;
    if (nWhole == 0 && nCode == 0) dDivisor = 1.0;
    if (nWhole == 1 && nCode == 0) dDivisor = 1.5;
    baud.dBaud = (baud.bTwelveMHz ? 12000000.0 : 3000000.0) / dDivisor;
    return baud;
}

}  // namespace tavik_test
