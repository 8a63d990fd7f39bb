// One client of the protocol server: what it has said (its name, screens,
// widgets, reserved keys, menu items) and what it is answered, in LCDd's
// words (LCDproc protocol 0.3, as LCDd 0.5 speaks it). A line in, its replies
// out; the events the display sends it (listen, ignore, key) go out the same
// way. Nothing here touches a socket or the panel.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/Screen.h"

namespace tavik {

// What keeps one client within bounds, whatever it sends.
struct ServerLimits {
    size_t nClients = 16;
    size_t nScreens = 16;        // a client's
    size_t nWidgets = 64;        // a screen's
    size_t nKeys = 16;           // a client's reserved keys
    size_t nMenuItems = 64;      // a client's
    size_t nLine = 4096;         // bytes of one line, its newline left out
    size_t nText = 256;          // bytes of a widget's text, a name or an id: the rest is cut
    size_t nOutput = 64 * 1024;  // replies not yet taken by a slow reader
};

class CClientSession;

// What a session needs of the server around it: the panel's size and what
// it is, and to hear of what happens to the screens.
class IScreenHost {
public:
    virtual ~IScreenHost() = default;
    virtual int Columns() const = 0;
    virtual int Rows() const = 0;
    // The answer to info.
    virtual std::string InfoText() const = 0;
    virtual void ScreenAdded(CClientSession& session, CScreen& screen) = 0;
    // Its widgets or settings changed; bPlace: its priority did.
    virtual void ScreenChanged(CClientSession& session, CScreen& screen, bool bPlace) = 0;
    // Called before the screen goes.
    virtual void ScreenRemoving(CClientSession& session, CScreen& screen) = 0;
};

class CClientSession {
public:
    CClientSession(IScreenHost& host, const ServerLimits& limits);
    // Its screens go: the host hears of each.
    ~CClientSession();
    CClientSession(const CClientSession&) = delete;
    CClientSession& operator=(const CClientSession&) = delete;

    // One line, without its newline.
    void HandleLine(std::string_view line);
    // An event for the client ("listen s", "key Enter"), a line of its own.
    void SendEvent(const std::string& event);

    // What is to be sent to the client, oldest first; the server takes from
    // the front what the socket accepts.
    std::string& Output() { return m_output; }
    // bye: the connection is to be closed.
    bool WantsClose() const { return m_bClose; }
    bool HasKey(const std::string& key) const;
    // The server's own removal of a screen (its timeout has run out): the
    // host hears of it as of a screen_del.
    void DropScreen(const CScreen* pScreen);
    const std::string& Name() const { return m_name; }
    const std::vector<std::unique_ptr<CScreen>>& Screens() const { return m_screens; }

private:
    void Reply(const std::string& text) { m_output += text + "\n"; }
    void Huh(const std::string& text) { Reply("huh? " + text); }
    CScreen* FindScreen(const std::string& id);
    std::string Cut(const std::string& text) const;

    void Hello(const std::vector<std::string>& words);
    void ClientSet(const std::vector<std::string>& words);
    void ClientAddKey(const std::vector<std::string>& words);
    void ClientDelKey(const std::vector<std::string>& words);
    void ScreenAdd(const std::vector<std::string>& words);
    void ScreenDel(const std::vector<std::string>& words);
    void ScreenSet(const std::vector<std::string>& words);
    void WidgetAdd(const std::vector<std::string>& words);
    void WidgetDel(const std::vector<std::string>& words);
    void WidgetSet(const std::vector<std::string>& words);
    void Backlight(const std::vector<std::string>& words);
    void Output(const std::vector<std::string>& words);
    void Info(const std::vector<std::string>& words);
    void Noop(const std::vector<std::string>& words);
    void Sleep(const std::vector<std::string>& words);
    void Bye(const std::vector<std::string>& words);
    void MenuAddItem(const std::vector<std::string>& words);
    void MenuDelItem(const std::vector<std::string>& words);
    void MenuSetItem(const std::vector<std::string>& words);
    void MenuGoto(const std::vector<std::string>& words);
    void MenuSetMain(const std::vector<std::string>& words);
    // One widget's data after "widget_set SCREEN WIDGET"; false when it was refused.
    bool SetWidget(CWidget& widget, const std::vector<std::string>& args);

    struct MenuItem {
        std::string menu, id, type;
    };
    typedef void (CClientSession::*Handler)(const std::vector<std::string>& words);
    struct Command {
        const char* pszName;
        Handler handler;
        bool bBeforeHello;  // taken before hello
    };
    static const Command s_commands[];

    IScreenHost& m_host;
    ServerLimits m_limits;
    bool m_bHello = false;
    bool m_bClose = false;
    std::string m_name;
    std::string m_backlight = "on";
    std::vector<std::unique_ptr<CScreen>> m_screens;
    std::vector<std::string> m_keys;
    std::vector<MenuItem> m_menu;
    std::string m_output;
};

}  // namespace tavik
