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

}  // namespace
