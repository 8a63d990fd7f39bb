#include "server/ClientSession.h"

#include <algorithm>
#include <cstdlib>

#include "server/CommandWords.h"

namespace tavik {

namespace {

// A place on the screen: digits only, as LCDd takes them.
bool ParseCoordinate(const std::string& text, int& n) {
    if (text.empty() || text.size() > 6) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

// A number as C's atoi reads it: its leading digits, 0 when there are none.
int LeadingNumber(const std::string& text) {
    long n = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::max(-1000000L, std::min(n, 1000000L)));
}

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* pEnd = nullptr;
    std::strtol(text.c_str(), &pEnd, 10);
    return *pEnd == '\0';
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

const CClientSession::Command CClientSession::s_commands[] = {
    {"hello", &CClientSession::Hello, true},
    {"client_set", &CClientSession::ClientSet, false},
    {"client_add_key", &CClientSession::ClientAddKey, false},
    {"client_del_key", &CClientSession::ClientDelKey, false},
    {"screen_add", &CClientSession::ScreenAdd, false},
    {"screen_del", &CClientSession::ScreenDel, false},
    {"screen_set", &CClientSession::ScreenSet, false},
    {"widget_add", &CClientSession::WidgetAdd, false},
    {"widget_del", &CClientSession::WidgetDel, false},
    {"widget_set", &CClientSession::WidgetSet, false},
    {"menu_add_item", &CClientSession::MenuAddItem, false},
    {"menu_del_item", &CClientSession::MenuDelItem, false},
    {"menu_set_item", &CClientSession::MenuSetItem, false},
    {"menu_goto", &CClientSession::MenuGoto, false},
    {"menu_set_main", &CClientSession::MenuSetMain, false},
    {"backlight", &CClientSession::Backlight, false},
    {"output", &CClientSession::Output, false},
    {"info", &CClientSession::Info, false},
    {"noop", &CClientSession::Noop, false},
    {"sleep", &CClientSession::Sleep, false},
    {"bye", &CClientSession::Bye, true},
};

CClientSession::CClientSession(IScreenHost& host, const ServerLimits& limits)
    : m_host(host), m_limits(limits) {}

CClientSession::~CClientSession() {
    for (const std::unique_ptr<CScreen>& screen : m_screens) m_host.ScreenRemoving(*this, *screen);
}

void CClientSession::HandleLine(std::string_view line) {
    if (m_bClose) return;
    std::vector<std::string> words;
    if (!SplitCommand(line, words)) {
        Huh("Could not parse command");
        return;
    }
    // A blank line says nothing, and is answered with nothing.
    if (words.empty()) return;
    for (const Command& command : s_commands) {
        if (words[0] != command.pszName) continue;
        if (!m_bHello && !command.bBeforeHello) {
            Huh("Function returned error \"" + words[0] + "\"");
            return;
        }
        (this->*command.handler)(words);
        return;
    }
    Huh("Invalid command \"" + Cut(words[0]) + "\"");
}

void CClientSession::SendEvent(const std::string& event) { Reply(event); }

void CClientSession::DropScreen(const CScreen* pScreen) {
    auto it = std::find_if(m_screens.begin(), m_screens.end(),
                           [&](const std::unique_ptr<CScreen>& s) { return s.get() == pScreen; });
    if (it == m_screens.end()) return;
    m_host.ScreenRemoving(*this, **it);
    m_screens.erase(it);
}

bool CClientSession::HasKey(const std::string& key) const { return Contains(m_keys, key); }

CScreen* CClientSession::FindScreen(const std::string& id) {
    for (const std::unique_ptr<CScreen>& screen : m_screens)
        if (screen->id == id) return screen.get();
    return nullptr;
}

std::string CClientSession::Cut(const std::string& text) const {
    return text.size() <= m_limits.nText ? text : text.substr(0, m_limits.nText);
}

void CClientSession::Hello(const std::vector<std::string>& /*words*/) {
    m_bHello = true;
    Reply("connect LCDproc 0.5.9 protocol 0.3 lcd wid " + std::to_string(m_host.Columns()) +
          " hgt " + std::to_string(m_host.Rows()) + " cellwid 5 cellhgt 8");
}

void CClientSession::ClientSet(const std::vector<std::string>& words) {
    if (words.size() != 3 || (words[1] != "-name" && words[1] != "name")) {
        Huh("Usage: client_set -name <name>");
        return;
    }
    m_name = Cut(words[2]);
    Reply("success");
}

void CClientSession::ClientAddKey(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        Huh("Usage: client_add_key [-exclusively|-shared] {<key>}+");
        return;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!word.empty() && word[0] == '-') {
            // Shared or not, a key goes to the client while its screen shows.
            if (word != "-exclusively" && word != "-shared") Huh("Invalid option: " + Cut(word));
            continue;
        }
        if (HasKey(word)) continue;
        if (m_keys.size() >= m_limits.nKeys || word.size() > m_limits.nText) {
            Huh("Could not reserve key \"" + Cut(word) + "\"");
            continue;
        }
        m_keys.push_back(word);
    }
    Reply("success");
}

void CClientSession::ClientDelKey(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        Huh("Usage: client_del_key {<key>}+");
        return;
    }
    for (size_t i = 1; i < words.size(); ++i)
        m_keys.erase(std::remove(m_keys.begin(), m_keys.end(), words[i]), m_keys.end());
    Reply("success");
}

void CClientSession::ScreenAdd(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        Huh("Usage: screen_add <screenid>");
        return;
    }
    if (FindScreen(words[1]) != nullptr) {
        Huh("Screen already exists");
        return;
    }
    if (m_screens.size() >= m_limits.nScreens || words[1].size() > m_limits.nText) {
        Huh("Could not add screen: too many screens");
        return;
    }
    m_screens.push_back(std::make_unique<CScreen>());
    CScreen& screen = *m_screens.back();
    screen.id = words[1];
    screen.name = words[1];
    Reply("success");
    m_host.ScreenAdded(*this, screen);
}

void CClientSession::ScreenDel(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        Huh("Usage: screen_del <screenid>");
        return;
    }
    auto it = std::find_if(m_screens.begin(), m_screens.end(),
                           [&](const std::unique_ptr<CScreen>& s) { return s->id == words[1]; });
    if (it == m_screens.end()) {
        Huh("Unknown screen id");
        return;
    }
    // The display lets go of it first: its ignore comes before the success.
    m_host.ScreenRemoving(*this, **it);
    m_screens.erase(it);
    Reply("success");
}

void CClientSession::ScreenSet(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        Huh("Usage: screen_set <id> [-name <name>] [-wid <width>] [-hgt <height>] "
            "[-priority <prio>] [-duration <int>] [-timeout <int>] [-heartbeat <type>] "
            "[-backlight <type>] [-cursor <type>] [-cursor_x <xpos>] [-cursor_y <ypos>]");
        return;
    }
    CScreen* pScreen = FindScreen(words[1]);
    if (pScreen == nullptr) {
        Huh("Unknown screen id");
        return;
    }
    if (words.size() == 2) {
        Huh("What do you want to set?");
        return;
    }
    CScreen& screen = *pScreen;
    bool bPlace = false;
    bool bChanged = false;
    // One answer for each setting, as LCDd gives them.
    for (size_t i = 2; i < words.size();) {
        std::string option = words[i];
        if (!option.empty() && option[0] == '-') option.erase(0, 1);
        static const char* const kOptions[] = {"name",     "wid",      "hgt",       "priority",
                                               "duration", "timeout",  "heartbeat", "backlight",
                                               "cursor",   "cursor_x", "cursor_y"};
        if (std::find_if(std::begin(kOptions), std::end(kOptions),
                         [&](const char* psz) { return option == psz; }) == std::end(kOptions)) {
            Huh("invalid parameter");
            ++i;
            continue;
        }
        if (i + 1 >= words.size()) {
            Huh("-" + option + " requires a parameter");
            break;
        }
        const std::string& value = words[i + 1];
        i += 2;
        if (option == "name") {
            screen.name = Cut(value);
        } else if (option == "wid" || option == "hgt") {
            const int n = LeadingNumber(value);
            if (n > 0) (option == "wid" ? screen.nWide : screen.nHigh) = std::min(n, 1000);
        } else if (option == "priority") {
            Priority priority;
            if (!ParsePriority(value, priority)) {
                Huh("invalid argument at -priority");
                continue;
            }
            bPlace = bPlace || priority != screen.priority;
            screen.priority = priority;
        } else if (option == "duration" || option == "timeout") {
            const int n = LeadingNumber(value);
            if (n > 0) (option == "duration" ? screen.nDuration : screen.nTimeout) = n;
        } else if (option == "heartbeat") {
            if (value == "on") screen.heartbeat = Setting::On;
            if (value == "off") screen.heartbeat = Setting::Off;
            if (value == "open") screen.heartbeat = Setting::Open;
        } else if (option == "backlight") {
            screen.backlight = Cut(value);
        } else if (option == "cursor") {
            screen.cursor = Cut(value);
        } else {
            const bool bX = option == "cursor_x";
            const int n = LeadingNumber(value);
            const int nLimit = bX ? (screen.nWide > 0 ? screen.nWide : m_host.Columns())
                                  : (screen.nHigh > 0 ? screen.nHigh : m_host.Rows());
            if (n <= 0 || n > nLimit) {
                Huh("Cursor position outside screen");
                continue;
            }
            (bX ? screen.nCursorX : screen.nCursorY) = n;
        }
        bChanged = true;
        Reply("success");
    }
    if (bChanged) m_host.ScreenChanged(*this, screen, bPlace);
}

void CClientSession::WidgetAdd(const std::vector<std::string>& words) {
    if (words.size() < 4) {
        Huh("Usage: widget_add <screenid> <widgetid> <widgettype> [-in <id>]");
        return;
    }
    CScreen* pScreen = FindScreen(words[1]);
    if (pScreen == nullptr) {
        Huh("Invalid screen id");
        return;
    }
    WidgetType type;
    if (!ParseWidgetType(words[3], type)) {
        Huh("Invalid widget type");
        return;
    }
    std::string frame;
    if (words.size() > 4) {
        // LCDd's words for anything but -in there.
        if (words[4] != "-in") {
            Huh("Invalid screen id");
            return;
        }
        if (words.size() < 6) {
            Huh("Specify a frame to place widget in");
            return;
        }
        const CWidget* pFrame = pScreen->FindWidget(words[5]);
        if (pFrame == nullptr || pFrame->type != WidgetType::Frame) {
            Huh("Error finding frame");
            return;
        }
        frame = words[5];
    }
    if (pScreen->widgets.size() >= m_limits.nWidgets || words[2].size() > m_limits.nText) {
        Huh("Could not add widget: too many widgets");
        return;
    }
    CWidget widget;
    widget.id = words[2];
    widget.type = type;
    widget.frame = frame;
    // LCDd adds a widget of an id already there beside the first; widget_set
    // and widget_del find the first.
    pScreen->widgets.push_back(widget);
    Reply("success");
}

void CClientSession::WidgetDel(const std::vector<std::string>& words) {
    if (words.size() != 3) {
        Huh("Usage: widget_del <screenid> <widgetid>");
        return;
    }
    CScreen* pScreen = FindScreen(words[1]);
    if (pScreen == nullptr) {
        Huh("Invalid screen id");
        return;
    }
    if (!pScreen->DeleteWidget(words[2])) {
        Huh("Invalid widget id");
        return;
    }
    Reply("success");
    m_host.ScreenChanged(*this, *pScreen, false);
}

void CClientSession::WidgetSet(const std::vector<std::string>& words) {
    if (words.size() < 4) {
        Huh("Usage: widget_set <screenid> <widgetid> <widget-SPECIFIC-data>");
        return;
    }
    CScreen* pScreen = FindScreen(words[1]);
    if (pScreen == nullptr) {
        Huh("Unknown screen id");
        return;
    }
    CWidget* pWidget = pScreen->FindWidget(words[2]);
    if (pWidget == nullptr) {
        Huh("Unknown widget id");
        return;
    }
    const std::vector<std::string> args(words.begin() + 3, words.end());
    if (!SetWidget(*pWidget, args)) return;
    Reply("success");
    m_host.ScreenChanged(*this, *pScreen, false);
}

bool CClientSession::SetWidget(CWidget& widget, const std::vector<std::string>& args) {
    static const size_t kArgs[] = {3, 1, 3, 3, 3, 7, 8, 2};
    if (args.size() != kArgs[static_cast<int>(widget.type)]) {
        Huh("Wrong number of arguments");
        return false;
    }
    CWidget set = widget;
    if (widget.type == WidgetType::Title) {
        set.text = Cut(args[0]);
    } else if (widget.type == WidgetType::Num) {
        if (!ParseCoordinate(args[0], set.x)) {
            Huh("Invalid coordinates");
            return false;
        }
        int nDigit = -1;
        // LCDd takes any number from 0; only 0-9 and 10, the colon, draw.
        if (!ParseCoordinate(args[1], nDigit)) {
            Huh("Invalid number");
            return false;
        }
        set.y = 1;
        set.nLength = nDigit;
    } else {
        const size_t nCoordinates =
            widget.type == WidgetType::Scroller || widget.type == WidgetType::Frame ? 4 : 2;
        int coordinates[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < nCoordinates; ++i) {
            if (!ParseCoordinate(args[i], coordinates[i])) {
                Huh("Invalid coordinates");
                return false;
            }
        }
        set.x = coordinates[0];
        set.y = coordinates[1];
        switch (widget.type) {
            case WidgetType::String:
                set.text = Cut(args[2]);
                break;
            case WidgetType::HBar:
            case WidgetType::VBar:
                set.nLength = std::max(LeadingNumber(args[2]), 0);
                break;
            case WidgetType::Icon:
                set.nIcon = FindIcon(args[2]);
                if (set.nIcon < 0) {
                    Huh("Invalid icon name");
                    return false;
                }
                break;
            case WidgetType::Scroller:
                set.right = coordinates[2];
                set.bottom = coordinates[3];
                if (args[4] != "h" && args[4] != "v" && args[4] != "m") {
                    Huh("Invalid direction");
                    return false;
                }
                set.direction = args[4][0];
                set.nSpeed = LeadingNumber(args[5]);
                set.text = Cut(args[6]);
                break;
            case WidgetType::Frame:
                set.right = coordinates[2];
                set.bottom = coordinates[3];
                set.nWide = std::min(std::max(LeadingNumber(args[4]), 0), 1000);
                set.nHigh = std::min(std::max(LeadingNumber(args[5]), 0), 1000);
                if (args[6] != "h" && args[6] != "v") {
                    Huh("Invalid direction");
                    return false;
                }
                set.direction = args[6][0];
                set.nSpeed = LeadingNumber(args[7]);
                break;
            case WidgetType::Title:
            case WidgetType::Num:
                break;
        }
    }
    set.bSet = true;
    widget = set;
    return true;
}

void CClientSession::Backlight(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        Huh("Usage: backlight {on|off|toggle|blink|flash}");
        return;
    }
    m_backlight = Cut(words[1]);
    Reply("success");
}

void CClientSession::Output(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        Huh("Usage: output {on|off|<num>}");
        return;
    }
    // The panel has no outputs of its own to drive: the value is taken and
    // has nothing to set, as on LCDd with a driver without them.
    if (words[1] != "on" && words[1] != "off" && !IsNumber(words[1])) {
        Huh("invalid parameter...");
        return;
    }
    Reply("success");
}

void CClientSession::Info(const std::vector<std::string>& words) {
    if (words.size() > 1) Huh("Extra arguments ignored...");
    Reply(m_host.InfoText());
}

void CClientSession::Noop(const std::vector<std::string>& /*words*/) { Reply("noop complete"); }

void CClientSession::Sleep(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        Huh("Usage: sleep <secs>");
        return;
    }
    if (!IsNumber(words[1])) {
        Huh("invalid parameter...");
        return;
    }
    // LCDd answers so and does not sleep; nor does this server, whose loop
    // the pages share.
    const int nSeconds = std::min(std::max(LeadingNumber(words[1]), 1), 60);
    Reply("sleeping " + std::to_string(nSeconds) + " seconds");
    Huh("ignored (not fully implemented)");
}

void CClientSession::Bye(const std::vector<std::string>& /*words*/) { m_bClose = true; }

// The menu: its items are kept and answered for as LCDd answers, but the
// panel's keys step the pages and have no menu to open, so no menu event is
// ever sent.
void CClientSession::MenuAddItem(const std::vector<std::string>& words) {
    if (m_name.empty()) {
        Huh("You need to give your client a name first");
        return;
    }
    if (words.size() < 4) {
        Huh("Usage: menu_add_item <menuid> <newitemid> <type> [<text>] [<option>]+");
        return;
    }
    static const char* const kTypes[] = {"action",  "checkbox", "ring", "slider",
                                         "numeric", "alpha",    "ip",   "menu"};
    if (std::none_of(std::begin(kTypes), std::end(kTypes),
                     [&](const char* psz) { return words[3] == psz; })) {
        Huh("Invalid menuitem type");
        return;
    }
    if (!words[1].empty() && std::none_of(m_menu.begin(), m_menu.end(), [&](const MenuItem& item) {
            return item.id == words[1] && item.type == "menu";
        })) {
        Huh("Cannot find menu id");
        return;
    }
    if (m_menu.size() >= m_limits.nMenuItems) {
        Huh("Could not add menu item: too many items");
        return;
    }
    m_menu.push_back({Cut(words[1]), Cut(words[2]), words[3]});
    Reply("success");
}

void CClientSession::MenuDelItem(const std::vector<std::string>& words) {
    if (words.size() < 3) {
        Huh("Usage: menu_del_item <menuid> <itemid>");
        return;
    }
    if (m_menu.empty()) {
        Huh("Client has no menu");
        return;
    }
    auto it = std::find_if(m_menu.begin(), m_menu.end(),
                           [&](const MenuItem& item) { return item.id == words[2]; });
    if (it == m_menu.end()) {
        Huh("Cannot find item");
        return;
    }
    m_menu.erase(it);
    Reply("success");
}

void CClientSession::MenuSetItem(const std::vector<std::string>& words) {
    if (words.size() < 4) {
        Huh("Usage: menu_set_item <menuid> <itemid> {<option>}+");
        return;
    }
    if (m_menu.empty()) {
        Huh("Cannot find menu id");
        return;
    }
    if (std::none_of(m_menu.begin(), m_menu.end(),
                     [&](const MenuItem& item) { return item.id == words[2]; })) {
        Huh("Cannot find item");
        return;
    }
    Reply("success");
}

void CClientSession::MenuGoto(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        Huh("Usage: menu_goto <menuid> [<predecessor_id>]");
        return;
    }
    if (std::none_of(m_menu.begin(), m_menu.end(), [&](const MenuItem& item) {
            return item.id == words[1] && item.type == "menu";
        })) {
        Huh("Cannot find menu id");
        return;
    }
    Reply("success");
}

void CClientSession::MenuSetMain(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        Huh("Usage: menu_set_main <menuid>");
        return;
    }
    if (!words[1].empty() && std::none_of(m_menu.begin(), m_menu.end(), [&](const MenuItem& item) {
            return item.id == words[1] && item.type == "menu";
        })) {
        Huh("Cannot find menu id");
        return;
    }
    Reply("success");
}

}  // namespace tavik
