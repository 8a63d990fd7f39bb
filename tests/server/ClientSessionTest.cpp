// A client's session line by line: the replies are LCDd's own, as Debian's
// LCDd 0.5.9 gave them to the same lines (see tests/e2e-linux/lcdproc for the
// live comparison), save where a comment says why not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ClientSession.h"
#include "tests/server/ServerTestSupport.h"

namespace {

using tavik_test::CRecordingHost;
using tavik_test::Replies;

struct Exchange {
    const char* pszLine;
    std::vector<std::string> replies;
};

void RunScript(tavik::CClientSession& session, const std::vector<Exchange>& script) {
    for (const Exchange& exchange : script) {
        SCOPED_TRACE(exchange.pszLine);
        EXPECT_EQ(Replies(session, exchange.pszLine), exchange.replies);
    }
}

const char kConnect[] = "connect LCDproc 0.5.9 protocol 0.3 lcd wid 16 hgt 2 cellwid 5 cellhgt 8";

TEST(ClientSessionTest, AnswersAsLcddAnswers) {
    CRecordingHost host;
    tavik::CClientSession session(host, tavik::ServerLimits());
    RunScript(
        session,
        {
            // Before hello only hello (and bye) are taken.
            {"screen_add early", {"huh? Function returned error \"screen_add\""}},
            {"bogus", {"huh? Invalid command \"bogus\""}},
            {"hello", {kConnect}},
            {"hello", {kConnect}},
            {"client_set -name foo", {"success"}},
            {"client_set name foo", {"success"}},
            {"client_set", {"huh? Usage: client_set -name <name>"}},
            {"client_set -name a b", {"huh? Usage: client_set -name <name>"}},
            {"info", {"Test panel"}},
            {"info extra", {"huh? Extra arguments ignored...", "Test panel"}},
            {"noop", {"noop complete"}},
            {"\"unterminated", {"huh? Could not parse command"}},
            {"", {}},
            {"screen_add", {"huh? Usage: screen_add <screenid>"}},
            {"screen_add s", {"success"}},
            {"screen_add s", {"huh? Screen already exists"}},
            {"screen_set s", {"huh? What do you want to set?"}},
            {"screen_set x -name a", {"huh? Unknown screen id"}},
            {"screen_set s -priority alert", {"success"}},
            {"screen_set s -priority 5", {"success"}},
            {"screen_set s -priority bogus", {"huh? invalid argument at -priority"}},
            {"screen_set s -priority 0", {"huh? invalid argument at -priority"}},
            {"screen_set s -priority -3", {"huh? invalid argument at -priority"}},
            // One answer a setting.
            {"screen_set s -duration 10 -timeout 100", {"success", "success"}},
            {"screen_set s -bogus 1", {"huh? invalid parameter", "huh? invalid parameter"}},
            {"screen_set s -duration 8 bogus -heartbeat off",
             {"success", "huh? invalid parameter", "success"}},
            {"screen_set s -name", {"huh? -name requires a parameter"}},
            {"screen_set s name \"My Screen\"", {"success"}},
            {"screen_set s -cursor_x x", {"huh? Cursor position outside screen"}},
            {"screen_set s -cursor_x 3 -cursor_y 2", {"success", "success"}},
            {"screen_set s -wid 20 -hgt 4", {"success", "success"}},
            {"widget_add s w2",
             {"huh? Usage: widget_add <screenid> <widgetid> <widgettype> [-in <id>]"}},
            {"widget_add q w2 string", {"huh? Invalid screen id"}},
            {"widget_add s w2 bogus", {"huh? Invalid widget type"}},
            {"widget_add s w string", {"success"}},
            // LCDd takes a second widget of the same id; widget_del finds the first.
            {"widget_add s w string", {"success"}},
            {"widget_set s w 1 1 \"Hello world\"", {"success"}},
            {"widget_set s w 1 1", {"huh? Wrong number of arguments"}},
            {"widget_set s w x y z", {"huh? Invalid coordinates"}},
            {"widget_set s w -5 9 x", {"huh? Invalid coordinates"}},
            {"widget_set s w 0 0 x", {"success"}},
            {"widget_set s nope 1 1 a", {"huh? Unknown widget id"}},
            {"widget_set q w 1 1 a", {"huh? Unknown screen id"}},
            {"widget_add s t title", {"success"}},
            {"widget_set s t",
             {"huh? Usage: widget_set <screenid> <widgetid> <widget-SPECIFIC-data>"}},
            {"widget_set s t a b", {"huh? Wrong number of arguments"}},
            {"widget_set s t \"Title here\"", {"success"}},
            {"widget_add s h hbar", {"success"}},
            {"widget_set s h 1 2 40", {"success"}},
            {"widget_set s h 1 1 -5", {"success"}},
            // LCDd says success after this too, having set the length: one
            // answer to one command here.
            {"widget_set s h a b c", {"huh? Invalid coordinates"}},
            {"widget_add s i icon", {"success"}},
            {"widget_set s i 14 1 HEART_FILLED", {"success"}},
            {"widget_set s i 1 1 block_filled", {"success"}},
            {"widget_set s i 14 1 NOPE", {"huh? Invalid icon name"}},
            {"widget_add s sc scroller", {"success"}},
            {"widget_set s sc 1 2 16 2 h 2 \"scrolling text here\"", {"success"}},
            {"widget_set s sc 1 1 16 1 h 1", {"huh? Wrong number of arguments"}},
            {"widget_set s sc 1 1 16 1 x 1 t", {"huh? Invalid direction"}},
            {"widget_set s sc a 1 16 1 h 1 t", {"huh? Invalid coordinates"}},
            {"widget_add s n num", {"success"}},
            {"widget_set s n 1 5", {"success"}},
            {"widget_set s n 1 11", {"success"}},
            // LCDd says success after this too.
            {"widget_set s n 1 -1", {"huh? Invalid number"}},
            {"widget_add s f frame", {"success"}},
            {"widget_set s f 1 1 16 2 16 4 v 8", {"success"}},
            {"widget_set s f 1 1 16 2 16 4 q 8", {"huh? Invalid direction"}},
            {"widget_add s fw string -in f", {"success"}},
            {"widget_add s fw2 string -in nope", {"huh? Error finding frame"}},
            {"widget_add s x2 string -in", {"huh? Specify a frame to place widget in"}},
            {"widget_add s x3 string -out f", {"huh? Invalid screen id"}},
            {"widget_del s", {"huh? Usage: widget_del <screenid> <widgetid>"}},
            {"widget_del s w", {"success"}},
            {"widget_del s w", {"success"}},
            {"widget_del s w", {"huh? Invalid widget id"}},
            {"client_add_key", {"huh? Usage: client_add_key [-exclusively|-shared] {<key>}+"}},
            {"client_add_key Up", {"success"}},
            {"client_add_key -bogus", {"huh? Invalid option: -bogus", "success"}},
            {"client_del_key Nope", {"success"}},
            {"client_del_key", {"huh? Usage: client_del_key {<key>}+"}},
            {"backlight", {"huh? Usage: backlight {on|off|toggle|blink|flash}"}},
            {"backlight on", {"success"}},
            {"output on", {"success"}},
            {"output 5", {"success"}},
            {"output bogus", {"huh? invalid parameter..."}},
            {"output", {"huh? Usage: output {on|off|<num>}"}},
            {"sleep 1", {"sleeping 1 seconds", "huh? ignored (not fully implemented)"}},
            {"sleep 100", {"sleeping 60 seconds", "huh? ignored (not fully implemented)"}},
            {"sleep x", {"huh? invalid parameter..."}},
            {"sleep", {"huh? Usage: sleep <secs>"}},
            {"menu_add_item {} C checkbox {CPU} -value on", {"success"}},
            // Not LCDd's words (it has a menu system of its own to search): ours.
            {"menu_del_item \"\" zz", {"huh? Cannot find item"}},
            {"menu_goto", {"huh? Usage: menu_goto <menuid> [<predecessor_id>]"}},
            {"menu_set_main \"\"", {"success"}},
            {"screen_del s extra", {"huh? Usage: screen_del <screenid>"}},
            {"screen_del s", {"success"}},
            {"screen_del s", {"huh? Unknown screen id"}},
            {"bye", {}},
            // Nothing is taken once the client has said bye.
            {"noop", {}},
        });
    EXPECT_TRUE(session.WantsClose());
}

TEST(ClientSessionTest, MenuNeedsAName) {
    CRecordingHost host;
    tavik::CClientSession session(host, tavik::ServerLimits());
    RunScript(session, {
                           {"hello", {kConnect}},
                           {"menu_add_item \"\" a action \"Act\"",
                            {"huh? You need to give your client a name first"}},
                           {"menu_del_item \"\" a", {"huh? Client has no menu"}},
                       });
}

// The host hears of each screen as it comes, changes its place and goes; a
// session that ends lets go of all it had.
TEST(ClientSessionTest, TellsTheHostOfItsScreens) {
    CRecordingHost host;
    {
        tavik::CClientSession session(host, tavik::ServerLimits());
        for (const char* pszLine :
             {"hello", "screen_add a", "screen_add b", "screen_set a -priority foreground",
              "widget_add b w string", "widget_set b w 1 1 x", "screen_set b -name n",
              "screen_del a"}) {
            session.HandleLine(pszLine);
        }
    }
    EXPECT_EQ(host.m_events,
              (std::vector<std::string>{"added a", "added b", "placed a", "changed b", "changed b",
                                        "removing a", "removing b"}));
}

// Whatever a client sends, it holds no more than the limits let it.
TEST(ClientSessionTest, KeepsWithinItsLimits) {
    CRecordingHost host;
    tavik::ServerLimits limits;
    limits.nScreens = 2;
    limits.nWidgets = 3;
    limits.nKeys = 2;
    limits.nText = 8;
    tavik::CClientSession session(host, limits);
    RunScript(session,
              {
                  {"hello", {kConnect}},
                  {"screen_add a", {"success"}},
                  {"screen_add b", {"success"}},
                  {"screen_add c", {"huh? Could not add screen: too many screens"}},
                  {"widget_add a 1 string", {"success"}},
                  {"widget_add a 2 string", {"success"}},
                  {"widget_add a 3 string", {"success"}},
                  {"widget_add a 4 string", {"huh? Could not add widget: too many widgets"}},
                  {"widget_set a 1 1 1 \"0123456789abcdef\"", {"success"}},
                  {"client_add_key A B C", {"huh? Could not reserve key \"C\"", "success"}},
              });
    EXPECT_EQ(session.Screens()[0]->widgets[0].text, "01234567");
    EXPECT_TRUE(session.HasKey("B"));
    EXPECT_FALSE(session.HasKey("C"));
}

}  // namespace
