// The recorder that tests put between the program and a D2XX backend: what it
// notes of each call, and how a failure it is told of strikes.
#include <gtest/gtest.h>

#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using tavik_test::CRecordingD2xx;
using tavik_test::Fn;

class RecordingD2xxTest : public ::testing::Test {
protected:
    tavik_test::CFakeClock m_clock{20};
    sim::CEmulatedPanel m_panel{m_clock};
    CRecordingD2xx m_rec{m_panel};
};

TEST_F(RecordingD2xxTest, EveryCallIsRecordedWithItsArgumentsAndStatus) {
    FT_HANDLE h = FT_NO_HANDLE;
    m_rec.Open(3, &h);
    m_rec.Open(0, &h);
    m_rec.SetBitMode(h, 0xF0, 1);
    BYTE bytes[] = {0x01, 0x02};
    DWORD n = 0;
    m_rec.Write(h, bytes, 2, &n);
    m_rec.Purge(h, 3);
    m_rec.SetBaudRate(h, 38400);
    UCHAR v = 0;
    m_rec.GetBitMode(h, &v);
    m_rec.ResetDevice(h);
    m_rec.Close(h);
    m_rec.Close(h);

    const std::vector<std::string> expected = {"Open(3)",      "Open(0)",     "SetBitMode(f0,01)",
                                               "Write(01 02)", "Purge(3)",    "SetBaudRate(38400)",
                                               "GetBitMode",   "ResetDevice", "Close",
                                               "Close"};
    EXPECT_EQ(m_rec.Described(), expected);
    const FT_STATUS statuses[] = {
        FT_DEVICE_NOT_FOUND, FT_OK, FT_OK, FT_OK, FT_OK, FT_OK, FT_OK, FT_OK, FT_OK,
        FT_INVALID_HANDLE};
    for (size_t i = 0; i < m_rec.Calls().size(); ++i) {
        EXPECT_EQ(m_rec.Calls()[i].status, statuses[i]) << m_rec.Calls()[i].Describe();
    }
    EXPECT_EQ(m_rec.Calls()[3].hDevice, h);
    EXPECT_EQ(m_rec.Count(Fn::Close), 2);
    m_rec.ClearCalls();
    EXPECT_TRUE(m_rec.Calls().empty());
}

TEST_F(RecordingD2xxTest, AFailureStrikesAtTheChosenCallAndNothingReachesTheBackend) {
    FT_HANDLE h = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, m_rec.Open(0, &h));
    ASSERT_EQ(FT_OK, m_rec.SetBitMode(h, 0xFF, 1));
    m_rec.FailFrom(Fn::SetBitMode, FT_IO_ERROR, 1);
    EXPECT_EQ(FT_OK, m_rec.SetBitMode(h, 0xF0, 1));
    EXPECT_EQ(m_panel.OutputMask(), 0xF0);
    EXPECT_EQ(FT_IO_ERROR, m_rec.SetBitMode(h, 0xFF, 1));
    EXPECT_EQ(FT_IO_ERROR, m_rec.SetBitMode(h, 0xFF, 1));
    EXPECT_EQ(m_panel.OutputMask(), 0xF0) << "the refused calls did not reach the chip";
    // Other calls still go through.
    UCHAR v = 0;
    EXPECT_EQ(FT_OK, m_rec.GetBitMode(h, &v));

    m_rec.Heal();
    m_rec.FailOnce(Fn::Write, FT_IO_ERROR);
    BYTE b = 0;
    DWORD n = 99;
    EXPECT_EQ(FT_IO_ERROR, m_rec.Write(h, &b, 1, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(FT_OK, m_rec.Write(h, &b, 1, &n)) << "only once";
    EXPECT_EQ(1u, n);

    FT_HANDLE hRefused = FT_NO_HANDLE;
    m_rec.FailOnce(Fn::Open, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, m_rec.Open(0, &hRefused));
    EXPECT_EQ(CRecordingD2xx::LeftoverHandle(), hRefused);
}

}  // namespace
