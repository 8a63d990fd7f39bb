// A client's screen as the protocol builds it: its settings and its widgets,
// in the order they were added (the order they are drawn in). Coordinates are
// the protocol's, 1-based; columns and rows of the panel are 0-based only
// where the screen is drawn (ScreenRender).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tavik {

enum class WidgetType { String, Title, HBar, VBar, Icon, Scroller, Frame, Num };

struct CWidget {
    std::string id;
    WidgetType type = WidgetType::String;
    std::string frame;          // the frame it is in; "" for the screen itself
    bool bSet = false;          // widget_set has given it its place: until then it draws nothing
    int x = 1, y = 1;           // left and top (hbar, vbar: the first cell; vbar grows up from y)
    int right = 0, bottom = 0;  // scroller, frame
    int nLength = 0;            // hbar, vbar: pixels; num: the digit, 10 for a colon
    int nWide = 0, nHigh = 0;   // frame: the size of what it holds
    char direction = 'h';       // scroller: h, v or m; frame: h or v
    int nSpeed = 1;             // frames a step; below 0, steps a frame
    int nIcon = 0;              // icon: its index in IconNames()
    std::string text;
};

// A screen's place among the others: hidden and background are never
// stepped to; foreground and alert (and input) show as soon as they are set.
enum class Priority { Hidden, Background, Info, Foreground, Alert, Input };

enum class Setting { Off, On, Open };

struct CScreen {
    std::string id;
    std::string name;
    Priority priority = Priority::Info;
    int nDuration = 0;  // eighths of a second; 0: the server's
    int nTimeout = 0;   // eighths of a second shown, after which the screen goes; 0: never
    Setting heartbeat = Setting::Open;
    std::string backlight = "open";
    std::string cursor = "off";
    int nCursorX = 1, nCursorY = 1;
    int nWide = 0, nHigh = 0;  // 0: the panel's
    std::vector<CWidget> widgets;

    // The first widget of this id, as LCDd finds it; null when none.
    CWidget* FindWidget(const std::string& widgetId);
    const CWidget* FindWidget(const std::string& widgetId) const;
    // Drops the first widget of this id, and what it held if it is a frame.
    bool DeleteWidget(const std::string& widgetId);
};

// The icon names the protocol knows, upper case, in the order of their index.
const std::vector<std::string>& IconNames();
// The icon's index, without regard to case; -1 for no such icon.
int FindIcon(const std::string& name);

// The widget type a name says ("string", "hbar" ...); false for none.
bool ParseWidgetType(const std::string& name, WidgetType& type);

// "info", "alert" ... or a number: 1-64 foreground, 65-191 info, 192 and up
// background. False for anything else.
bool ParsePriority(const std::string& text, Priority& priority);

}  // namespace tavik
