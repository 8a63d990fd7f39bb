// A client's screen drawn into the panel's rows, as a person reads them:
// glyph n as {n}, the ROM's full block as #.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ClientSession.h"
#include "server/ScreenRender.h"
#include "tests/server/ServerTestSupport.h"

namespace {

using tavik_test::CellPicture;

struct RenderCase {
    const char* pszName;
    std::vector<std::string> lines;  // after hello and "screen_add s", heartbeat off
    int nColumns, nRows;
    unsigned nFrame;
    std::vector<std::string> rows;
    tavik::ClientGlyphs glyphs;
};

TEST(ScreenRenderTest, DrawsWidgetsAsLcddPlacesThem) {
    using G = tavik::ClientGlyphs;
    const RenderCase kCases[] = {
        {"StringAt",
         {"widget_add s w string", "widget_set s w 3 2 Hi"},
         16,
         2,
         0,
         {"                ", "  Hi            "},
         G::HBar},
        {"NotSetDrawsNothing",
         {"widget_add s w string"},
         16,
         2,
         0,
         {"                ", "                "},
         G::HBar},
        // Cut at the panel's right edge, as LCDd's text driver showed it.
        {"StringCut",
         {"widget_add s w string", "widget_set s w 10 1 0123456789abcdef"},
         16,
         2,
         0,
         {"         0123456", "                "},
         G::HBar},
        // A screen larger than the panel: what lies beyond is not drawn.
        {"LargerScreenCut",
         {"screen_set s -wid 20 -hgt 4", "widget_add s w string", "widget_set s w 1 3 row3",
          "widget_add s v string", "widget_set s v 15 2 abcdef"},
         16,
         2,
         0,
         {"                ", "              ab"},
         G::HBar},
        {"SmallerScreenKeepsItsSize",
         {"screen_set s -wid 4", "widget_add s w string", "widget_set s w 1 1 abcdef"},
         16,
         2,
         0,
         {"abcd            ", "                "},
         G::HBar},
        // Control bytes would show the glyphs: they show blank.
        {"ControlBytesBlank",
         {"widget_add s w string", "widget_set s w 1 1 \"a\\tb\""},
         16,
         2,
         0,
         {"a b             ", "                "},
         G::HBar},
        {"Title",
         {"widget_add s t title", "widget_set s t Load"},
         16,
         2,
         0,
         {"## Load ########", "                "},
         G::HBar},
        {"TitleFull",
         {"widget_add s t title", "widget_set s t \"Title here\""},
         16,
         2,
         0,
         {"## Title here ##", "                "},
         G::HBar},
        // A title longer than its room moves along it and back.
        {"TitleLongLater",
         {"widget_add s t title", "widget_set s t \"LCDproc Server\""},
         16,
         2,
         8,
         {"## Dproc Serv ##", "                "},
         G::HBar},
        // 23 pixels: four full cells, then three columns.
        {"HBar",
         {"widget_add s h hbar", "widget_set s h 2 1 23"},
         16,
         2,
         0,
         {" ####{2}          ", "                "},
         G::HBar},
        {"HBarCut",
         {"widget_add s h hbar", "widget_set s h 14 2 40"},
         16,
         2,
         0,
         {"                ", "             ###"},
         G::HBar},
        // 12 pixels from the bottom row up: a full cell, then four rows.
        {"VBar",
         {"widget_add s v vbar", "widget_set s v 3 2 12"},
         16,
         2,
         0,
         {"  {3}             ", "  #             "},
         G::VBar},
        // Beside a vbar the horizontal bar has no glyphs: full cells only.
        {"HBarBesideVBar",
         {"widget_add s v vbar", "widget_set s v 16 2 4", "widget_add s h hbar",
          "widget_set s h 1 1 23"},
         16,
         2,
         0,
         {"####            ", "               {3}"},
         G::VBar},
        {"BigDigits",
         {"widget_add s n num", "widget_set s n 1 2", "widget_add s c num", "widget_set s c 4 10",
          "widget_add s m num", "widget_set s m 5 0"},
         16,
         2,
         0,
         {"{2}{2}#.#{0}#         ", "#{1}{1}.#{1}#         "},
         G::BigNum},
        {"Icons",
         {"widget_add s i icon", "widget_set s i 1 1 ARROW_RIGHT", "widget_add s j icon",
          "widget_set s j 2 1 heart_filled"},
         16,
         2,
         0,
         {"~{7}              ", "                "},
         G::HBar},
        {"ScrollerStillWhenItFits",
         {"widget_add s r scroller", "widget_set s r 1 2 8 2 h 1 short"},
         16,
         2,
         5,
         {"                ", "short           "},
         G::HBar},
        // Speed 2: a step every two frames; five frames: two steps.
        {"ScrollerHorizontal",
         {"widget_add s r scroller", "widget_set s r 1 1 4 1 h 2 abcdefg"},
         16,
         2,
         5,
         {"cdef            ", "                "},
         G::HBar},
        {"ScrollerMarqueeWraps",
         {"widget_add s r scroller", "widget_set s r 1 1 4 1 m 1 abcdef"},
         16,
         2,
         5,
         {"f ab            ", "                "},
         G::HBar},
        {"ScrollerVertical",
         {"widget_add s r scroller", "widget_set s r 1 1 4 1 v 1 aaaabbbbcccc"},
         16,
         2,
         1,
         {"bbbb            ", "                "},
         G::HBar},
        // A frame shows the part of what it holds that its window reaches.
        {"FrameHoldsWidgets",
         {"widget_add s f frame", "widget_set s f 3 1 6 1 4 3 v 0", "widget_add s a string -in f",
          "widget_set s a 1 1 abcdefgh", "widget_add s b string -in f", "widget_set s b 1 2 xyz"},
         16,
         2,
         0,
         {"  abcd          ", "                "},
         G::HBar},
        {"FrameScrolls",
         {"widget_add s f frame", "widget_set s f 3 1 6 1 4 3 v 1", "widget_add s a string -in f",
          "widget_set s a 1 1 abcdefgh", "widget_add s b string -in f", "widget_set s b 1 2 xyz"},
         16,
         2,
         1,
         {"  xyz           ", "                "},
         G::HBar},
        // A frame named as the one it is in does not hold itself for ever.
        {"FrameInItself",
         {"widget_add s f frame", "widget_set s f 1 1 16 2 16 2 v 0", "widget_add s f frame -in f",
          "widget_set s f 1 1 16 2 16 2 v 0", "widget_add s a string -in f",
          "widget_set s a 1 1 ok"},
         16,
         2,
         0,
         {"ok              ", "                "},
         G::HBar},
        {"OneRowPanel",
         {"widget_add s w string", "widget_set s w 1 2 gone", "widget_add s n num",
          "widget_set s n 1 7"},
         8,
         1,
         0,
         {"{0}{0}#     "},
         G::BigNum},
    };
    for (const RenderCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        tavik_test::CRecordingHost host;
        host.m_nColumns = c.nColumns;
        host.m_nRows = c.nRows;
        tavik::CClientSession session(host, tavik::ServerLimits());
        session.HandleLine("hello");
        session.HandleLine("screen_add s");
        session.HandleLine("screen_set s -heartbeat off");
        for (const std::string& line : c.lines) session.HandleLine(line);
        EXPECT_EQ(session.Output().find("huh?"), std::string::npos) << session.Output();
        const tavik::ScreenPicture picture =
            tavik::RenderScreen(*session.Screens()[0], c.nColumns, c.nRows, c.nFrame);
        std::vector<std::string> rows;
        for (const std::string& row : picture.rows) rows.push_back(CellPicture(row));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(picture.glyphs, c.glyphs);
    }
}

// The heartbeat: the top right cell a heart every other second, unless off.
TEST(ScreenRenderTest, HeartbeatBeatsEachSecond) {
    tavik_test::CRecordingHost host;
    tavik::CClientSession session(host, tavik::ServerLimits());
    session.HandleLine("hello");
    session.HandleLine("screen_add s");
    const tavik::CScreen& screen = *session.Screens()[0];
    EXPECT_EQ(CellPicture(tavik::RenderScreen(screen, 16, 2, 0).rows[0]), "                ");
    EXPECT_EQ(CellPicture(tavik::RenderScreen(screen, 16, 2, 8).rows[0]), "               {7}");
    EXPECT_TRUE(tavik::RenderScreen(screen, 16, 2, 8).bMoving);
    session.HandleLine("screen_set s -heartbeat off");
    EXPECT_EQ(CellPicture(tavik::RenderScreen(screen, 16, 2, 8).rows[0]), "                ");
    EXPECT_FALSE(tavik::RenderScreen(screen, 16, 2, 8).bMoving);
}

}  // namespace
