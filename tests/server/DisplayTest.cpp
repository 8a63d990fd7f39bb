// The display on the emulated panel: the pages, then the clients' screens in
// the key-stepped order; a foreground screen at once, a background one never;
// a reserved key to its client; the glyphs of each loaded after the clear and
// the pages' back when they get the panel back.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"
#include "server/ClientSession.h"
#include "server/Display.h"
#include "sim/EmulatedPanel.h"
#include "sim/PinWiring.h"
#include "status/StatusPages.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedCounters.h"

namespace {

const char kTitleRow0[] = "= Quillomarve = ";

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_lcd.Open(0));
        m_pages.DefineGlyphs();
        m_display.Refresh();
        ASSERT_EQ(m_panel.RowPicture(0), kTitleRow0);
    }
    void TearDown() override {
        std::string lines;
        for (const std::string& line : m_panel.Violations()) lines += line + "\n";
        EXPECT_TRUE(lines.empty()) << lines;
    }

    // A client with one screen s holding "Hello" and a 12-pixel bar.
    std::unique_ptr<tavik::CClientSession> Client(const char* pszPriority = "info") {
        auto session = std::make_unique<tavik::CClientSession>(m_display, tavik::ServerLimits());
        for (const std::string& line :
             {std::string("hello"), std::string("screen_add s"),
              std::string("screen_set s -heartbeat off"), std::string("widget_add s w string"),
              std::string("widget_set s w 1 1 Hello"), std::string("widget_add s h hbar"),
              std::string("widget_set s h 1 2 12"),
              std::string("screen_set s -priority ") + pszPriority})
            session->HandleLine(line);
        session->Output().clear();
        return session;
    }
    // One press of key nLine, seen by one poll and released at the next.
    void Press(int nLine) {
        m_panel.PressKey(nLine);
        m_display.PollKeys();
        m_panel.ReleaseKey(nLine);
        m_display.PollKeys();
    }
    // Each client screen's lines, after hello.
    std::unique_ptr<tavik::CClientSession> Session(const std::vector<std::string>& lines) {
        auto session = std::make_unique<tavik::CClientSession>(m_display, tavik::ServerLimits());
        session->HandleLine("hello");
        for (const std::string& line : lines) session->HandleLine(line);
        session->Output().clear();
        m_display.PollKeys();
        return session;
    }
    // A screen id that shows its own name on row 0.
    static std::vector<std::string> Named(const std::string& id, const std::string& settings) {
        return {"screen_add " + id, "screen_set " + id + " -heartbeat off " + settings,
                "widget_add " + id + " w string", "widget_set " + id + " w 1 1 " + id};
    }
    // Time passes, the key poll's 100 ms at a time.
    void Wait(DWORD dwMs) {
        for (DWORD dw = 0; dw < dwMs; dw += 100) {
            m_clock.Advance(100);
            m_display.PollKeys();
        }
    }
    // The panel on LCDproc's wiring, with its backlight pin, opened afresh.
    void UseBacklightWiring() {
        std::string error;
        PanelConfig config;
        ASSERT_TRUE(ParsePanelPins("lcdproc", config.pins, error)) << error;
        m_lcd.Reconfigure(config);
        sim::PinWiring wiring;
        ASSERT_TRUE(sim::ParseWiring("lcdproc", wiring, error)) << error;
        // Another panel is another plug.
        m_panel.Unplug();
        m_panel.SetWiring(wiring);
        m_panel.Replug();
        ASSERT_TRUE(m_lcd.Open(0));
        m_display.Reestablish();
        ASSERT_TRUE(m_lcd.HasBacklight());
    }
    std::array<BYTE, 8> Rows(const BYTE* pRows) const {
        std::array<BYTE, 8> rows{};
        for (int i = 0; i < 8; ++i) rows[static_cast<size_t>(i)] = pRows[i] & 0x1F;
        return rows;
    }

    tavik_test::CFakeClock m_clock;
    tavik::CScopedClock m_scopedClock{&m_clock};
    sim::CEmulatedPanel m_panel{m_clock};
    tavik::CScopedD2xxBackend m_backend{&m_panel};
    CLcdPanel m_lcd;
    tavik_test::CFixedCounters m_counters;
    CStatusPages m_pages{m_lcd, m_counters};
    tavik::CDisplay m_display{m_lcd, m_pages};
};

TEST_F(DisplayTest, ClientScreensFollowThePages) {
    auto client = Client();
    // An info screen waits for the keys: the title still shows.
    m_display.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    Press(0);  // CPU and memory
    Press(0);  // disk
    EXPECT_EQ(client->Output(), "");
    Press(0);  // past the last page: the client's screen
    EXPECT_EQ(m_panel.Picture(), "Hello           \n..{1}             ");
    EXPECT_EQ(client->Output(), "listen s\n");
    // Its glyphs, loaded after the clear.
    EXPECT_EQ(m_panel.Glyph(1), Rows(tavik::ClientGlyphRows(tavik::ClientGlyphs::HBar) + 8));
    client->Output().clear();
    // What the client sends shows at the next poll.
    client->HandleLine("widget_set s w 1 1 World");
    m_display.PollKeys();
    EXPECT_EQ(m_panel.RowPicture(0), "World           ");
    Press(0);  // round to the title, with the bars' glyphs back
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    EXPECT_EQ(client->Output(), "success\nignore s\n");
    EXPECT_EQ(m_panel.Glyph(1), Rows(CStatusPages::s_glyphRows + 8));
    Press(0);
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 4), "CPU:");
}

TEST_F(DisplayTest, ForegroundShowsAtOnceAndGivesThePanelBack) {
    Press(0);  // CPU and memory
    auto client = Client("foreground");
    EXPECT_EQ(m_panel.RowPicture(0), "Hello           ");
    EXPECT_EQ(client->Output(), "");  // its listen came with the priority's reply, taken above
    client->HandleLine("screen_del s");
    EXPECT_EQ(client->Output(), "ignore s\nsuccess\n");
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 4), "CPU:");
    EXPECT_EQ(m_panel.Glyph(5), Rows(CStatusPages::s_glyphRows + 40));
}

TEST_F(DisplayTest, BackgroundAndHiddenAreNeverSteppedTo) {
    auto background = Client("background");
    auto hidden = Client("hidden");
    for (int i = 0; i < 3; ++i) Press(0);
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    EXPECT_EQ(background->Output() + hidden->Output(), "");
}

TEST_F(DisplayTest, AReservedKeyGoesToItsClient) {
    auto client = Client("foreground");
    client->HandleLine("client_add_key Enter");
    client->Output().clear();
    Press(0);  // DB4: Enter
    EXPECT_EQ(client->Output(), "key Enter\n");
    EXPECT_EQ(m_panel.RowPicture(0), "Hello           ");
    Press(1);  // not reserved: steps on, to the title
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    EXPECT_EQ(client->Output(), "key Enter\nignore s\n");
}

TEST_F(DisplayTest, AClientGoneTakesItsScreenAway) {
    auto client = Client("alert");
    EXPECT_EQ(m_panel.RowPicture(0), "Hello           ");
    client.reset();
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
}

TEST_F(DisplayTest, ATimedOutScreenGoes) {
    auto client = Client("foreground");
    client->HandleLine("screen_set s -timeout 8");  // a second
    m_clock.Advance(900);
    m_display.PollKeys();
    EXPECT_EQ(m_panel.RowPicture(0), "Hello           ");
    m_clock.Advance(200);
    m_display.PollKeys();
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    EXPECT_TRUE(client->Screens().empty());
}

// As LCDd rotates them: each client screen for its duration (4 seconds
// unless it says), then the next of its priority or above; a foreground one
// never gives way to an info one, a lone screen stays, and the pages wait for
// the keys whatever the clients have.
TEST_F(DisplayTest, ClientScreensRotateForTheirDurations) {
    auto info = Session(Named("i", "-priority info"));
    Wait(10000);
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0) << "the pages do not rotate";
    auto client = Session(Named("a", "-priority foreground -duration 16"));
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 2), "a ");
    Wait(10000);
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 2), "a ") << "alone of its priority, it stays";
    for (const std::string& line : Named("b", "-priority foreground")) client->HandleLine(line);
    m_display.PollKeys();
    client->Output().clear();
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 2), "b ") << "to the fore at once";
    // What row 0 shows, and for how many seconds, at each change.
    std::vector<std::string> changes;
    std::string shown = "b";
    DWORD dwSince = 0;
    for (DWORD dw = 100; dw <= 13000; dw += 100) {
        m_clock.Advance(100);
        m_display.PollKeys();
        const std::string now = m_panel.RowPicture(0).substr(0, 1);
        if (now == shown) continue;
        changes.push_back(shown + " " + std::to_string((dw - dwSince + 500) / 1000));
        shown = now;
        dwSince = dw;
    }
    // The info screen never.
    EXPECT_EQ(changes, (std::vector<std::string>{"b 4", "a 2", "b 4", "a 2"}));
    EXPECT_EQ(info->Output().find("listen i"), std::string::npos);
}

// A timeout counts the time its screen is shown, over every showing, from
// when it was last set.
TEST_F(DisplayTest, ATimeoutCountsEveryShowing) {
    auto client = Session(Named("a", "-priority info -timeout 16"));
    for (int i = 0; i < 3; ++i) Press(0);
    ASSERT_EQ(m_panel.RowPicture(0).substr(0, 2), "a ");
    Wait(1500);
    Press(0);  // back to the title
    Wait(3000);
    for (int i = 0; i < 3; ++i) Press(0);
    ASSERT_EQ(m_panel.RowPicture(0).substr(0, 2), "a ");
    Wait(300);
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 2), "a ");
    ASSERT_EQ(client->Screens().size(), 1u);
    Wait(300);
    EXPECT_NE(m_panel.RowPicture(0).substr(0, 2), "a ");
    EXPECT_TRUE(client->Screens().empty()) << "two seconds shown in all";
    // Set again, it counts afresh.
    for (const std::string& line : Named("b", "-priority foreground -timeout 16"))
        client->HandleLine(line);
    Wait(1500);
    client->HandleLine("screen_set b -timeout 16");
    Wait(1500);
    EXPECT_EQ(m_panel.RowPicture(0).substr(0, 2), "b ");
    Wait(600);
    EXPECT_TRUE(client->Screens().empty());
}

// The CPU history's seconds go on while a client's screen has the panel: shown
// again, it has a column for each of them.
TEST_F(DisplayTest, TheCpuHistoryCountsWhileAClientScreenShows) {
    CSettings settings;
    settings.pages = {PageKind::Title, PageKind::CpuHistory};
    m_pages.UseSettings(settings, true);
    auto client = Client("foreground");
    for (int i = 0; i < 5; ++i) {
        m_clock.Advance(1000);
        m_display.Refresh();
    }
    EXPECT_EQ(m_panel.RowPicture(0), "Hello           ");
    client->HandleLine("screen_del s");
    Press(0);
    ASSERT_EQ(m_pages.ChosenPage(), PageKind::CpuHistory);
    const std::string bottom = m_panel.RowPicture(1);
    EXPECT_EQ(bottom.substr(0, 11), std::string(11, ' ')) << bottom;
    EXPECT_EQ(bottom.find(' ', 11), std::string::npos) << "five seconds: " << bottom;
}

// A panel back after a replug shows the client's screen it showed, and never
// the page on the way.
TEST_F(DisplayTest, AReplugBringsTheClientsScreenBackWithoutThePage) {
    auto client = Client("foreground");
    ASSERT_EQ(m_panel.RowPicture(0), "Hello           ");
    m_panel.Unplug();
    m_display.PollKeys();
    ASSERT_FALSE(m_lcd.IsOpened());
    m_panel.Replug();
    std::vector<std::string> pictures;
    m_panel.SetChangeListener([&] { pictures.push_back(m_panel.RowPicture(0)); });
    ASSERT_TRUE(m_lcd.Open(0));
    m_display.Reestablish();
    m_display.Refresh();
    m_panel.SetChangeListener(nullptr);
    for (const std::string& picture : pictures) EXPECT_NE(picture, kTitleRow0);
    EXPECT_EQ(m_panel.Picture(), "Hello           \n..{1}             ");
}

// The backlight where the panel has a pin: the screen's, else its client's,
// else the settings'; blinking and flashing in the protocol's frames; the
// settings' again once the pages have the panel back.
TEST_F(DisplayTest, TheBacklightIsTheScreensOrItsClientsOnAPanelWithItsPin) {
    UseBacklightWiring();
    auto client = Client("foreground");
    EXPECT_TRUE(m_panel.IsBacklightOn());
    struct Step {
        const char* pszLine;
        bool bLit;
    };
    const Step steps[] = {
        {"backlight off", false},
        {"screen_set s -backlight on", true},
        {"backlight toggle", true},
        {"screen_set s -backlight open", true},
        {"backlight toggle", false},
        {"screen_set s -backlight off", false},
        {"screen_set s -backlight toggle", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszLine);
        client->HandleLine(step.pszLine);
        m_display.PollKeys();
        EXPECT_EQ(m_panel.IsBacklightOn(), step.bLit);
    }
    std::string successes;
    for (size_t i = 0; i < std::size(steps); ++i) successes += "success\n";
    EXPECT_EQ(client->Output(), successes);
    // A blink: dark half of each second over the screen's on, lit the rest.
    client->HandleLine("screen_set s -backlight blink");
    int nLit = 0;
    for (int i = 0; i < 80; ++i) {
        m_clock.Advance(25);
        m_display.PollKeys();
        nLit += m_panel.IsBacklightOn() ? 1 : 0;
    }
    EXPECT_GE(nLit, 30);
    EXPECT_LE(nLit, 50);
    client->HandleLine("screen_set s -backlight on");
    client->HandleLine("screen_set s -backlight flash");
    nLit = 0;
    for (int i = 0; i < 80; ++i) {
        m_clock.Advance(25);
        m_display.PollKeys();
        nLit += m_panel.IsBacklightOn() ? 1 : 0;
    }
    EXPECT_GE(nLit, 60) << "a flash is short";
    EXPECT_LT(nLit, 80);
    client->HandleLine("screen_set s -backlight off");
    client->HandleLine("screen_del s");
    EXPECT_EQ(m_panel.RowPicture(0), kTitleRow0);
    EXPECT_TRUE(m_panel.IsBacklightOn()) << "the settings' once the pages have the panel";
}

// Without a backlight pin the words are answered and kept, and the panel stays
// as it is; output has no pins at all.
TEST_F(DisplayTest, WithoutABacklightPinTheBacklightIsAnsweredAndKept) {
    auto client = Client("foreground");
    for (const char* pszLine : {"backlight off", "screen_set s -backlight off", "output on"}) {
        SCOPED_TRACE(pszLine);
        client->HandleLine(pszLine);
        m_display.PollKeys();
        EXPECT_EQ(client->Output(), "success\n");
        client->Output().clear();
        EXPECT_TRUE(m_panel.IsBacklightOn());
    }
    EXPECT_EQ(client->Backlight().level, tavik::Setting::Off);
    EXPECT_EQ(client->Screens()[0]->backlight.level, tavik::Setting::Off);
}

// The panel's keys as the settings give them: forward and back through the
// pages and the client screens, round either way; a key the shown screen's
// client reserved goes to it whatever the settings make of it, and the
// others still step.
TEST_F(DisplayTest, TheKeysStepAsThePanelsKeysSayPastReservedOnes) {
    PanelConfig config;
    config.keys.line[0] = KeyAction::Next;
    config.keys.line[1] = KeyAction::Previous;
    config.keys.line[2] = KeyAction::None;
    config.keys.line[3] = KeyAction::Next;
    m_lcd.Reconfigure(config);
    ASSERT_TRUE(m_lcd.Open(0));
    m_display.Reestablish();
    auto first = Session(Named("s", "-priority info"));
    first->HandleLine("client_add_key Up");
    first->HandleLine("client_add_key Down");
    auto second = Session(Named("t", "-priority info"));
    first->Output().clear();
    struct Step {
        int nLine;
        const char* pszShown;  // row 0's start
        const char* pszToFirst;
    };
    const Step steps[] = {
        {1, "t ", ""},                            // back from the first page: the last screen
        {1, "s ", "listen s\n"},                  // t's client reserved nothing
        {1, "s ", "key Up\n"},                    // s's reserved Up: no step
        {2, "s ", "key Down\n"},                  // and Down, which does nothing in the settings
        {3, "t ", "ignore s\n"},                  // a Next
        {3, "= Q", ""},                           // round to the first page
        {0, "CPU", ""},                           // the pages step as ever
        {1, "= Q", ""},          {2, "= Q", ""},  // no key's action
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.nLine) + " to " + step.pszShown);
        Press(step.nLine);
        EXPECT_EQ(m_panel.RowPicture(0).substr(0, std::string(step.pszShown).size()),
                  step.pszShown);
        EXPECT_EQ(first->Output(), step.pszToFirst);
        first->Output().clear();
    }
}

}  // namespace
