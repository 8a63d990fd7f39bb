// CTextBuilder: a figure's text of a row or less, built in place. The texts
// are made once a second for each figure shown: by hand rather than through
// printf or appends to a string, which cost many times as much for eight
// characters.
#pragma once

#include <algorithm>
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
    // What does not fit is left out: a text cut short, never a write past
    // the buffer.
    template <size_t N>
    CTextBuilder& Add(const char (&sz)[N]) {
        const int nCopy = std::min(static_cast<int>(N - 1), kCapacity - m_nLength);
        std::memcpy(m_sz + m_nLength, sz, static_cast<size_t>(nCopy));
        m_nLength += nCopy;
        return *this;
    }
    CTextBuilder& Add(char c) {
        if (m_nLength < kCapacity) m_sz[m_nLength++] = c;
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
        while (nWidth-- > nDigits) Add(' ');
        while (nDigits > 0) Add(digits[--nDigits]);
        return *this;
    }
    CString Text() const { return CString(m_sz, m_nLength); }

private:
    // The longest text built is a row, sixteen columns.
    static const int kCapacity = 32;
    char m_sz[kCapacity];
    int m_nLength;
};

// A rate at the end of text, as status/FigureTexts' FormatRate (eight
// columns) and FormatShortRate (four) give it.
void AddRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond);
void AddShortRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond);
