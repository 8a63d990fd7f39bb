// CFtDevice: each operation reaches its D2XX call with the held handle, hands the
// status back unchanged and names the call to the status check; the handle is
// released exactly when it should be.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/FtDevice.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using tavik_test::CRecordingD2xx;
using tavik_test::CStubD2xx;
using tavik_test::Fn;

struct CheckedStatus {
    FT_STATUS status;
    std::string function;
    BOOL bRaise;
};

class CStatusLog : public tavik::IFtStatusObserver {
public:
    void OnStatus(FT_STATUS status, LPCSTR pszFunction, BOOL bRaise) override {
        m_checks.push_back({status, pszFunction, bRaise});
    }
    std::vector<CheckedStatus> m_checks;
};

class FtDeviceTest : public ::testing::Test {
protected:
    CStubD2xx m_stub;
    CRecordingD2xx m_d2xx{m_stub};
    tavik::CScopedD2xxBackend m_backend{&m_d2xx};
    CStatusLog m_log;
};

TEST_F(FtDeviceTest, EachOperationNamesItsCallAndReturnsItsStatus) {
    struct Case {
        Fn fn;
        std::function<FT_STATUS(CFtDevice&)> op;
        const char* call;  // as the recording describes it
        const char* function;
        BOOL bRaise;
    };
    static BYTE bytes[3] = {0x01, 0x02, 0x03};
    static DWORD dwWritten;
    static UCHAR nPins;
    const Case cases[] = {
        {Fn::Open, [](CFtDevice& ft) { return ft.Open(0); }, "Open(0)", "FT_Open", TRUE},
        // The raise flag is clear only for the close: it runs on the way out.
        {Fn::Close, [](CFtDevice& ft) { return ft.Close(); }, "Close", "FT_Close", FALSE},
        {Fn::Write, [](CFtDevice& ft) { return ft.Write(bytes, 3, &dwWritten); }, "Write(01 02 03)",
         "FT_Write", TRUE},
        {Fn::SetBaudRate, [](CFtDevice& ft) { return ft.SetBaudRate(38400); }, "SetBaudRate(38400)",
         "FT_SetBaudRate", TRUE},
        {Fn::ResetDevice, [](CFtDevice& ft) { return ft.ResetDevice(); }, "ResetDevice",
         "FT_ResetDevice", TRUE},
        {Fn::Purge, [](CFtDevice& ft) { return ft.Purge(3); }, "Purge(3)", "FT_Purge", TRUE},
        {Fn::SetBitMode, [](CFtDevice& ft) { return ft.SetBitMode(0xF0, 1); }, "SetBitMode(f0,01)",
         "FT_SetBitMode", TRUE},
        {Fn::GetBitMode, [](CFtDevice& ft) { return ft.GetBitMode(&nPins); }, "GetBitMode",
         "FT_GetBitMode", TRUE},
    };
    // A success and two distinct failures, so a status swapped for another shows.
    const FT_STATUS statuses[] = {FT_OK, FT_IO_ERROR, FT_OTHER_ERROR};

    for (const Case& c : cases) {
        for (FT_STATUS status : statuses) {
            SCOPED_TRACE(std::string(c.function) + " returning " + std::to_string(status));
            m_d2xx.Heal();
            CFtDevice ft(&m_log);
            if (c.fn != Fn::Open) {
                ASSERT_EQ(ft.Open(0), FT_OK);
            }
            m_d2xx.ClearCalls();
            m_log.m_checks.clear();
            if (status != FT_OK) m_d2xx.FailFrom(c.fn, status);

            EXPECT_EQ(c.op(ft), status);

            ASSERT_EQ(m_d2xx.Calls().size(), 1u);
            EXPECT_EQ(m_d2xx.Calls()[0].Describe(), c.call);
            if (c.fn != Fn::Open) {
                EXPECT_EQ(m_d2xx.Calls()[0].hDevice, CStubD2xx::OpenedHandle());
            }
            ASSERT_EQ(m_log.m_checks.size(), 1u);
            EXPECT_EQ(m_log.m_checks[0].status, status);
            EXPECT_EQ(m_log.m_checks[0].function, c.function);
            EXPECT_EQ(m_log.m_checks[0].bRaise, c.bRaise);
            m_d2xx.Heal();  // let the destructor's close through
        }
    }
}

TEST_F(FtDeviceTest, ResultsOfTheCallReachTheCaller) {
    CFtDevice ft(&m_log);
    ASSERT_EQ(ft.Open(0), FT_OK);
    BYTE bytes[6] = {};
    DWORD dwWritten = 0;
    EXPECT_EQ(ft.Write(bytes, 6, &dwWritten), FT_OK);
    EXPECT_EQ(dwWritten, 6u);
    m_stub.m_nPins = 0xA5;
    UCHAR nPins = 0;
    EXPECT_EQ(ft.GetBitMode(&nPins), FT_OK);
    EXPECT_EQ(nPins, 0xA5);
}

TEST_F(FtDeviceTest, NeverOpenedMakesNoCallWhenDestroyed) {
    { CFtDevice ft(&m_log); }
    EXPECT_TRUE(m_d2xx.Calls().empty());
}

TEST_F(FtDeviceTest, FailedOpenLeavesNoHandleBehind) {
    m_d2xx.FailFrom(Fn::Open, FT_DEVICE_NOT_FOUND);
    {
        CFtDevice ft(&m_log);
        EXPECT_EQ(ft.Open(0), FT_DEVICE_NOT_FOUND);
        // The fake leaves a stray value in the handle, as the vendor may.
        EXPECT_FALSE(ft.IsOpen());
    }
    EXPECT_EQ(m_d2xx.Described(), std::vector<std::string>{"Open(0)"});
}

TEST_F(FtDeviceTest, DestructorClosesAnOpenDevice) {
    {
        CFtDevice ft(&m_log);
        ASSERT_EQ(ft.Open(0), FT_OK);
        EXPECT_TRUE(ft.IsOpen());
    }
    EXPECT_EQ(m_d2xx.Described(), (std::vector<std::string>{"Open(0)", "Close"}));
    EXPECT_EQ(m_d2xx.Calls()[1].hDevice, CStubD2xx::OpenedHandle());
}

TEST_F(FtDeviceTest, ClosedDeviceIsNotClosedAgain) {
    {
        CFtDevice ft(&m_log);
        ASSERT_EQ(ft.Open(0), FT_OK);
        EXPECT_EQ(ft.Close(), FT_OK);
        EXPECT_FALSE(ft.IsOpen());
    }
    EXPECT_EQ(m_d2xx.Count(Fn::Close), 1);
}

TEST_F(FtDeviceTest, FailedCloseKeepsTheHandleAndTheDestructorTriesOnceMore) {
    {
        CFtDevice ft(&m_log);
        ASSERT_EQ(ft.Open(0), FT_OK);
        m_d2xx.FailFrom(Fn::Close, FT_IO_ERROR);
        EXPECT_EQ(ft.Close(), FT_IO_ERROR);
        EXPECT_TRUE(ft.IsOpen());
        // Still failing: the destructor tries once and gives up.
    }
    EXPECT_EQ(m_d2xx.Described(), (std::vector<std::string>{"Open(0)", "Close", "Close"}));
    EXPECT_EQ(m_d2xx.Calls()[2].hDevice, CStubD2xx::OpenedHandle());
}

}  // namespace
