// CTextBuilder: a figure's text of a row or less, built in place. The texts
// are made once a second for each figure shown: by hand rather than through
// printf or appends to a string, which cost many times as much for eight
// characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "afx/AfxString.h"

class CTextBuilder {
public:
    // The characters are left as they are until written: a text of eight
    // costs no clearing of thirty-two.
    CTextBuilder() : m_nLength(0) {}
    // A label or a unit, its length known where it is written: one copy.
    template <size_t N>
    CTextBuilder& Add(const char (&sz)[N]) {
        std::memcpy(m_sz + m_nLength, sz, N - 1);
        m_nLength += static_cast<int>(N - 1);
        return *this;
    }
    CTextBuilder& Add(char c) {
        m_sz[m_nLength++] = c;
        return *this;
    }
    // n as "%*d" writes it in nWidth columns.
    CTextBuilder& AddNumber(int n, int nWidth) {
        char digits[12];
        int nDigits = 0;
        unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
        do {
            digits[nDigits++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (n < 0) digits[nDigits++] = '-';
        while (nWidth-- > nDigits) m_sz[m_nLength++] = ' ';
        while (nDigits > 0) m_sz[m_nLength++] = digits[--nDigits];
        return *this;
    }
    CString Text() const { return CString(m_sz, m_nLength); }

private:
    // The longest text built is a row, sixteen columns.
    char m_sz[32];
    int m_nLength;
};

// A rate at the end of text, as status/FigureTexts' FormatRate (eight
// columns) and FormatShortRate (four) give it.
void AddRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond);
void AddShortRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond);
