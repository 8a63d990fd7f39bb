// When the panel comes back, as its user sees it: how soon it is back after
// it was plugged in again, and how often the chip is opened meanwhile. The
// panel's owner here does what the dialog does: it asks for a try whenever it
// hears of the panel, and sets a timer for the wait it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"
#include "sim/EmulatedPanel.h"
#include "status/PanelRecovery.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using tavik_test::Fn;

constexpr DWORD kNever = 0xFFFFFFFF;

class CPanelOwner {
public:
    CPanelOwner() {
        m_rec.m_onCall = [this](const tavik_test::RecordedCall& call, size_t) {
            if (call.fn == Fn::Open) m_opens.push_back(m_clock.NowMs());
        };
        Reconnect();
    }

    // What happens at a moment of the run.
    void At(DWORD dwAt, std::function<void()> fn) { m_events.push_back({dwAt, std::move(fn)}); }
    // The cable goes: the next use of the panel finds it gone.
    void UnplugAt(DWORD dwAt) {
        At(dwAt, [this] {
            m_panel.Unplug();
            m_lcd.ReadKeys();
            Reconnect();
        });
    }
    // The cable comes back; nNotices device notifications follow, dwApartMs apart.
    void ReplugAt(DWORD dwAt, int nNotices, DWORD dwApartMs = 10) {
        At(dwAt, [this] { m_panel.Replug(); });
        for (int i = 0; i < nNotices; ++i) At(dwAt + i * dwApartMs, [this] { Notice(); });
    }
    // The cable goes while the panel is open, and the system says its chip went.
    void UnplugToldAt(DWORD dwAt) {
        At(dwAt, [this] {
            m_panel.Unplug();
            m_nCallsBeforeNews = m_rec.Calls().size();
            m_recovery.PanelUnplugged();
            m_nCallsOnNews = m_rec.Calls().size() - m_nCallsBeforeNews;
            Reconnect();
        });
    }
    // News of an FTDI chip from dwFrom to dwTo, one every dwEveryMs.
    void NewsAt(DWORD dwFrom, DWORD dwTo, DWORD dwEveryMs) {
        for (DWORD t = dwFrom; t < dwTo; t += dwEveryMs) At(t, [this] { Notice(); });
    }
    // Runs until dwEnd, the timer's tries served dwLateMs after they are due.
    void RunUntil(DWORD dwEnd, DWORD dwLateMs = 0) {
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const Event& a, const Event& b) { return a.dwAt < b.dwAt; });
        size_t nEvent = 0;
        for (;;) {
            const DWORD dwEvent = nEvent < m_events.size() ? m_events[nEvent].dwAt : kNever;
            const DWORD dwTimer = m_dwDue == kNever ? kNever : m_dwDue + dwLateMs;
            const DWORD dwNext = std::min({dwEvent, dwTimer, dwEnd});
            if (dwNext > m_clock.NowMs()) m_clock.Advance(dwNext - m_clock.NowMs());
            if (dwNext == dwEnd) return;
            if (dwNext == dwEvent) {
                m_events[nEvent++].fn();
            } else {
                Reconnect();
            }
        }
    }
    // When the panel was last opened again.
    DWORD BackAt() const { return m_dwBackAt; }
    int OpensBetween(DWORD dwFrom, DWORD dwTo) const {
        return static_cast<int>(std::count_if(m_opens.begin(), m_opens.end(),
                                              [&](DWORD t) { return t >= dwFrom && t < dwTo; }));
    }

    // As the dialog after it used the panel or heard of devices: a try, or
    // the timer set to the wait it is told; killed once the panel is open.
    void Reconnect() {
        DWORD dwWaitMs = 0;
        if (m_recovery.TryOpen(&dwWaitMs) == CPanelRecovery::kOpened) {
            if (m_dwDue != kNever || m_dwBackAt == kNever) m_dwBackAt = m_clock.NowMs();
            m_dwDue = kNever;
            return;
        }
        m_dwDue = m_clock.NowMs() + dwWaitMs;
    }

    size_t m_nCallsBeforeNews = 0;
    size_t m_nCallsOnNews = 0;  // D2XX calls PanelUnplugged made
    tavik_test::CFakeClock m_clock{0};
    tavik::CScopedClock m_scopedClock{&m_clock};
    sim::CEmulatedPanel m_panel{m_clock};
    tavik_test::CRecordingD2xx m_rec{m_panel};
    tavik::CScopedD2xxBackend m_backend{&m_rec};
    CLcdPanel m_lcd;
    CPanelRecovery m_recovery{m_lcd};

    // News of an FTDI chip coming or going while the panel is away.
    void Notice() {
        m_recovery.DevicesChanged();
        Reconnect();
    }

private:
    struct Event {
        DWORD dwAt;
        std::function<void()> fn;
    };
    std::vector<Event> m_events;
    std::vector<DWORD> m_opens;
    DWORD m_dwDue = kNever;
    DWORD m_dwBackAt = kNever;
};

const DWORD kUnplugMs = 5000;
const DWORD kReplugMs = 20000;
// An open takes its wake-up waits, 220 ms, and its calls.
const DWORD kOpenMs = 230;

// Plugged back in, the panel is back as soon as the system has told of it and
// its notifications have stopped coming, once opened; unheard of, it is found
// within a second and a half. Either way the chip is opened once for it.
struct ReplugCase {
    const char* name;
    int nNotices;  // 10 ms apart
    DWORD dwBackWithinMs;
};

void PrintTo(const ReplugCase& c, std::ostream* os) { *os << c.name; }

class ReplugTest : public ::testing::TestWithParam<ReplugCase> {};

TEST_P(ReplugTest, ThePanelIsBackSoonAfterItIsPluggedIn) {
    const ReplugCase& c = GetParam();
    // The replug in every phase of the slow retry's rhythm.
    for (DWORD dwPhase = 0; dwPhase < 1500; dwPhase += 100) {
        SCOPED_TRACE(dwPhase);
        CPanelOwner owner;
        owner.UnplugAt(kUnplugMs);
        owner.ReplugAt(kReplugMs + dwPhase, c.nNotices);
        owner.RunUntil(kReplugMs + 5000);
        ASSERT_TRUE(owner.m_lcd.IsOpened());
        EXPECT_GE(owner.BackAt(), kReplugMs + dwPhase);
        EXPECT_LE(owner.BackAt() - (kReplugMs + dwPhase), c.dwBackWithinMs);
        EXPECT_EQ(owner.OpensBetween(kReplugMs + dwPhase, kReplugMs + 5000), 1)
            << "one open for the panel plugged in";
    }
}

INSTANTIATE_TEST_SUITE_P(ToldOrNot, ReplugTest,
                         ::testing::Values(ReplugCase{"Told", 1, 50 + kOpenMs},
                                           ReplugCase{"ToldInABurst", 5, 40 + 50 + kOpenMs},
                                           ReplugCase{"FoundByTheRetry", 0, 1500 + kOpenMs}),
                         tavik_test::CaseName<ReplugCase>);

// Away and unheard of, the chip is opened every second and a half: forty
// times a minute, however late the timer that brings the tries is served
// (each try sets the time of the next).
TEST(PanelAwayTest, IsOpenedFortyTimesAMinute) {
    for (DWORD dwLateMs : {0u, 40u}) {
        SCOPED_TRACE(dwLateMs);
        CPanelOwner owner;
        owner.UnplugAt(kUnplugMs);
        owner.RunUntil(kUnplugMs + 61000, dwLateMs);
        EXPECT_EQ(owner.OpensBetween(kUnplugMs, kUnplugMs + 60000),
                  static_cast<int>(60000 / (1500 + dwLateMs)) + (dwLateMs ? 1 : 0));
    }
}

// Device notifications for other devices, coming and going while the panel is
// away: each burst costs one open at most, and a steady stream of them none
// beyond the slow retry's.
TEST(PanelAwayTest, NotificationsCostOneOpenABurst) {
    CPanelOwner owner;
    owner.UnplugAt(kUnplugMs);
    const DWORD kFrom = 10000;
    const int kBursts = 10;
    const DWORD kBurstsApartMs = 3100;
    for (int nBurst = 0; nBurst < kBursts; ++nBurst) {
        for (DWORD i = 0; i < 4; ++i) {
            owner.At(kFrom + nBurst * kBurstsApartMs + i * 10, [&] {
                owner.m_recovery.DevicesChanged();
                owner.Reconnect();
            });
        }
    }
    // Then one every 20 ms for a minute.
    const DWORD kStreamFrom = kFrom + kBursts * kBurstsApartMs;
    for (DWORD t = kStreamFrom; t < kStreamFrom + 60000; t += 20) {
        owner.At(t, [&] {
            owner.m_recovery.DevicesChanged();
            owner.Reconnect();
        });
    }
    owner.RunUntil(kStreamFrom + 60000);
    for (int nBurst = 0; nBurst < kBursts; ++nBurst) {
        const DWORD dwBurst = kFrom + nBurst * kBurstsApartMs;
        EXPECT_LE(owner.OpensBetween(dwBurst, dwBurst + 500), 1) << "burst " << nBurst;
    }
    EXPECT_LE(owner.OpensBetween(kFrom, kStreamFrom), kBursts + 21);
    EXPECT_LE(owner.OpensBetween(kStreamFrom, kStreamFrom + 60000), 41);
}

// News of FTDI chips that keeps coming (another chip flapping on a loose
// cable, at any pace): the chip is opened no more than about once a second
// (65 times a minute) however fast it comes, and the panel plugged in
// meanwhile is still found, by the news or by the slow retry. Once the news
// has been quiet for a while, a single notice brings the panel back as soon
// as ever.
TEST(PanelAwayTest, AStreamOfNewsIsBounded) {
    for (DWORD dwEveryMs : {1u, 20u, 55u, 120u, 400u, 1000u}) {
        SCOPED_TRACE("news every " + std::to_string(dwEveryMs) + " ms");
        CPanelOwner owner;
        owner.UnplugAt(kUnplugMs);
        const DWORD kFrom = 10000;
        const DWORD kMinutes = 5;
        const DWORD kPlugMs = kFrom + kMinutes * 60000;
        owner.NewsAt(kFrom, kPlugMs + 3000, dwEveryMs);
        owner.ReplugAt(kPlugMs, 0);
        owner.RunUntil(kPlugMs + 3000);
        for (DWORD nMinute = 0; nMinute < kMinutes; ++nMinute) {
            const DWORD dwMinute = kFrom + nMinute * 60000;
            EXPECT_LE(owner.OpensBetween(dwMinute, dwMinute + 60000), 65) << "minute " << nMinute;
        }
        ASSERT_TRUE(owner.m_lcd.IsOpened());
        EXPECT_LE(owner.BackAt() - kPlugMs, 1500 + kOpenMs);
    }
    // The stream over and quiet for a while: one notice, one prompt open.
    CPanelOwner owner;
    owner.UnplugAt(kUnplugMs);
    owner.NewsAt(10000, 70000, 55);
    owner.ReplugAt(80000, 1);
    owner.RunUntil(85000);
    ASSERT_TRUE(owner.m_lcd.IsOpened());
    EXPECT_LE(owner.BackAt() - 80000, 50 + kOpenMs);
    EXPECT_EQ(owner.OpensBetween(80000, 85000), 1);
}

// The system says the open panel's chip went: it is given up at once, with no
// call but the close's on the dead chip, and no open is tried until news of
// a chip coming, or the slow retry; plugged back and told, it is back soon.
TEST(PanelAwayTest, ThePanelsChipGoneIsTheLossOfThePanel) {
    for (bool bTold : {true, false}) {
        SCOPED_TRACE(bTold ? "told of the replug" : "found by the retry");
        CPanelOwner owner;
        owner.UnplugToldAt(kUnplugMs);
        owner.ReplugAt(kUnplugMs + 700, bTold ? 1 : 0);
        owner.RunUntil(kUnplugMs + 5000);
        const int nCloseCalls = static_cast<int>(owner.m_nCallsOnNews);
        EXPECT_GE(nCloseCalls, 2) << "the mode change back and the close";
        EXPECT_LE(nCloseCalls, 4);
        EXPECT_EQ(owner.OpensBetween(kUnplugMs, kUnplugMs + 700), 0) << "tried while known gone";
        ASSERT_TRUE(owner.m_lcd.IsOpened());
        EXPECT_LE(owner.BackAt() - (kUnplugMs + 700), bTold ? 50 + kOpenMs : 1500 + kOpenMs);
        EXPECT_EQ(owner.OpensBetween(kUnplugMs, kUnplugMs + 5000), 1);
    }
}

// The panel's own chip on a loose cable, coming and going every few tens of
// milliseconds with news of each: opened about once a second at most, however
// the opens fare.
TEST(PanelAwayTest, ItsOwnChipFlappingIsOpenedOnceASecondAtMost) {
    for (DWORD dwEveryMs : {20u, 55u, 130u, 300u}) {
        SCOPED_TRACE("in or out every " + std::to_string(dwEveryMs) + " ms");
        CPanelOwner owner;
        bool bIn = true;
        const DWORD kFrom = 10000, kTo = 70000;
        for (DWORD t = kFrom; t < kTo; t += dwEveryMs) {
            owner.At(t, [&owner, &bIn] {
                bIn = !bIn;
                if (bIn) {
                    owner.m_panel.Replug();
                    owner.Notice();
                    return;
                }
                owner.m_panel.Unplug();
                if (owner.m_lcd.IsOpened()) owner.m_recovery.PanelUnplugged();
                owner.Notice();
            });
        }
        owner.RunUntil(kTo);
        EXPECT_LE(owner.OpensBetween(kFrom, kTo), 65);
        EXPECT_GE(owner.OpensBetween(kFrom, kTo), 30) << "it was tried all the same";
    }
}

// A panel that opens and fails at once, again and again (a broken cable that
// carries the open): opened once a second, not in a loop.
TEST(PanelAwayTest, APanelThatFailsAtOnceIsOpenedOnceASecond) {
    CPanelOwner owner;
    for (DWORD t = 1000; t < 61000; t += 10) {
        owner.At(t, [&] {
            if (!owner.m_lcd.IsOpened()) return;
            owner.m_rec.FailOnce(Fn::GetBitMode, FT_IO_ERROR);
            owner.m_lcd.ReadKeys();
            owner.Reconnect();
        });
    }
    owner.RunUntil(61000);
    const int nOpens = owner.OpensBetween(1000, 61000);
    EXPECT_GE(nOpens, 58);
    EXPECT_LE(nOpens, 61);
}

}  // namespace
