#include "sim/BitBangChip.h"

namespace sim {

void CBitBangChip::PowerUp() {
    m_nMode = 0;
    m_nMask = 0;
    m_nLatch = 0;
    m_nBaud = 9600;  // the chip's default rate
    m_serialOut.clear();
    // The keys are the user's, not the chip's: they stay as they are.
}

void CBitBangChip::SetBitMode(BYTE nMask, BYTE nMode) {
    m_nMode = nMode;
    m_nMask = nMask;
}

void CBitBangChip::WriteByte(BYTE nByte) {
    if (IsBitBang()) {
        m_nLatch = nByte;
    } else {
        m_serialOut.push_back(nByte);
    }
}

void CBitBangChip::SetKey(int nLine, bool bHeld) {
    if (nLine >= 0 && nLine < 4) {
        m_keys[static_cast<size_t>(nLine)] = bHeld;
    }
}

bool CBitBangChip::IsKeyHeld(int nLine) const {
    return nLine >= 0 && nLine < 4 && m_keys[static_cast<size_t>(nLine)];
}

BYTE CBitBangChip::Levels() const {
    BYTE nInputs = 0xFF;  // undriven lines float high
    for (size_t i = 0; i < 4; ++i) {
        if (m_keys[i]) {
            nInputs = static_cast<BYTE>(nInputs & ~m_keyPins[i]);
        }
    }
    const BYTE nOutputs = OutputMask();
    return static_cast<BYTE>((m_nLatch & nOutputs) | (nInputs & ~nOutputs));
}

}  // namespace sim
