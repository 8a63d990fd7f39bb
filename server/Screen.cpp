/*
 * Finds and removes widgets in a screen's list, and turns the protocol's words into icon indices,
 * widget types and priorities. The parsers write their result only when they return true, so a
 * caller's value survives a bad word.
 */
#include "server/Screen.h"

#include <algorithm>
#include <cctype>

namespace tavik {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which a byte above
// 0x7F can be where char is signed.
std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

// The pointer leads into the widgets vector, so adding or deleting a widget can leave it dangling.
CWidget* CScreen::FindWidget(const std::string& widgetId) {
    for (CWidget& widget : widgets)
        if (widget.id == widgetId) return &widget;
    return nullptr;
}

const CWidget* CScreen::FindWidget(const std::string& widgetId) const {
    for (const CWidget& widget : widgets)
        if (widget.id == widgetId) return &widget;
    return nullptr;
}

bool CScreen::DeleteWidget(const std::string& widgetId) {
    auto it = std::find_if(widgets.begin(), widgets.end(),
                           [&](const CWidget& widget) { return widget.id == widgetId; });
    if (it == widgets.end()) return false;
    // Read before the erase, which invalidates the iterator.
    const bool bFrame = it->type == WidgetType::Frame;
    widgets.erase(it);
    // What the frame held goes with it, unless another frame of its id is left.
    if (bFrame && FindWidget(widgetId) == nullptr) {
        // remove_if keeps the others in their order, and so the order they are drawn in.
        widgets.erase(
            std::remove_if(widgets.begin(), widgets.end(),
                           [&](const CWidget& widget) { return widget.frame == widgetId; }),
            widgets.end());
    }
    return true;
}

// The order is shared with the table in IconCode (ScreenRender.cpp): a name added or moved here
// needs the same change there, or icons draw as the wrong cell.
const std::vector<std::string>& IconNames() {
    static const std::vector<std::string> kNames = {
        "BLOCK_FILLED",
        "HEART_OPEN",
        "HEART_FILLED",
        "ARROW_UP",
        "ARROW_DOWN",
        "ARROW_LEFT",
        "ARROW_RIGHT",
        "CHECKBOX_OFF",
        "CHECKBOX_ON",
        "CHECKBOX_GRAY",
        "SELECTOR_AT_LEFT",
        "SELECTOR_AT_RIGHT",
        "ELLIPSIS",
        "STOP",
        "PAUSE",
        "PLAY",
        "PLAYR",
        "FF",
        "FR",
        "NEXT",
        "PREV",
        "REC",
    };
    return kNames;
}

// Only the name given is raised to upper case, so the list itself must stay upper case:
// "heart_open" gives 1.
int FindIcon(const std::string& name) {
    const std::vector<std::string>& names = IconNames();
    const auto it = std::find(names.begin(), names.end(), Upper(name));
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// The match is exact, case included, unlike FindIcon: "hbar" is known, "HBar" is not.
bool ParseWidgetType(const std::string& name, WidgetType& type) {
    static const struct {
        const char* pszName;
        WidgetType type;
    } kTypes[] = {
        {"string", WidgetType::String}, {"title", WidgetType::Title},
        {"hbar", WidgetType::HBar},     {"vbar", WidgetType::VBar},
        {"icon", WidgetType::Icon},     {"scroller", WidgetType::Scroller},
        {"frame", WidgetType::Frame},   {"num", WidgetType::Num},
    };
    for (const auto& known : kTypes) {
        if (name == known.pszName) {
            type = known.type;
            return true;
        }
    }
    return false;
}

bool ParsePriority(const std::string& text, Priority& priority) {
    static const struct {
        const char* pszName;
        Priority priority;
    } kNames[] = {
        {"hidden", Priority::Hidden}, {"background", Priority::Background},
        {"info", Priority::Info},     {"foreground", Priority::Foreground},
        {"alert", Priority::Alert},   {"input", Priority::Input},
    };
    for (const auto& known : kNames) {
        if (text == known.pszName) {
            priority = known.priority;
            return true;
        }
    }
    // Nine digits at most keep n within a 32-bit long: 999999999 fits, while ten digits might not.
    if (text.empty() || text.size() > 9) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    // "0" and "000" end here; a sign or a space has already failed as a non-digit.
    if (n <= 0) return false;
    // Numbers reach only these three priorities; hidden, alert and input must be named. Leading
    // zeros do no harm: "065" is 65, so info.
    priority = n <= 64 ? Priority::Foreground : n < 192 ? Priority::Info : Priority::Background;
    return true;
}

}  // namespace tavik
