// After every test, in every test program: no clock or D2XX backend may still
// be installed, or the next test would run on what this one left behind.
#include <gtest/gtest.h>

#include "d2xx/D2xxBackend.h"
#include "win32/Clock.h"

namespace {

class CHookCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_EQ(tavik::GetClock(), nullptr) << "a clock was left installed";
        EXPECT_EQ(tavik::GetD2xxBackend(), nullptr) << "a D2XX backend was left installed";
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CHookCheck);
    return true;
}();

}  // namespace
