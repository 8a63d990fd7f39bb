#!/usr/bin/env bash
# The wine session the end-to-end tests share: a prefix kept in the build folder,
# the Japanese locale (code page 932, which the program's resources and ANSI
# calls need), a virtual X display and one persistent wineserver.
#
#   wine-session.sh setup SESSION_DIR DRIVER   prepare and start everything
#   wine-session.sh cleanup SESSION_DIR  stop the server and the display
#
# SESSION_DIR holds the prefix and what the scenarios need to find the session
# (the display number in SESSION_DIR/display).
set -euo pipefail

action=$1
session=$2
mkdir -p "$session"
session=$(cd "$session" && pwd)

export WINEPREFIX=$session/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export LANG=ja_JP.UTF-8
unset LC_ALL

log=$session/session.log

have_locale() {
    locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'
}

ensure_locale() {
    have_locale && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            echo "The ja_JP.UTF-8 locale is missing and generating it needs root." >&2
            return 1
        fi
    fi
    echo "Generating the ja_JP.UTF-8 locale"
    "${sudo[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'ja_JP.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen --keep-existing >/dev/null
    have_locale || { echo "locale-gen did not produce ja_JP.UTF-8" >&2; return 1; }
}

stop_server() {
    wineserver -k >/dev/null 2>&1 || true
    # wineserver -k returns at once; wait until the server has gone.
    wineserver -w >/dev/null 2>&1 || true
}

stop_display() {
    if [ -f "$session/xvfb.pid" ]; then
        local pid
        pid=$(cat "$session/xvfb.pid")
        if kill "$pid" 2>/dev/null; then
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        rm -f "$session/xvfb.pid"
    fi
    rm -f "$session/display"
}

start_display() {
    # Xvfb picks a free display itself and writes its number to the file.
    rm -f "$session/display.new"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session/display.new" \
        </dev/null >>"$log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$session/display.new" ] && break
        sleep 0.1
    done
    [ -s "$session/display.new" ] || { echo "Xvfb did not start; see $log" >&2; return 1; }
    echo ":$(tr -d '\n' <"$session/display.new")" >"$session/display"
    rm -f "$session/display.new"
}

case $action in
setup)
    : >"$log"
    ensure_locale
    # A session left over from an interrupted run would hold the old display.
    stop_server
    stop_display

    if [ ! -f "$WINEPREFIX/.tavik-ready" ]; then
        echo "Creating the wine prefix in $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        # No Mono or Gecko: they would ask to be downloaded.
        WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY= wineboot --init </dev/null >>"$log" 2>&1
        stop_server
        touch "$WINEPREFIX/.tavik-ready"
    fi

    # Without a window manager every hide waits for one unless wine manages no
    # windows; and a crash must print its trace, not wait for a click. Both are
    # read when the desktop process starts, so the server is restarted after.
    DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        </dev/null >>"$log" 2>&1
    DISPLAY= wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >>"$log" 2>&1
    stop_server

    start_display
    # One server for the whole run; its output must not hold CTest's pipes open.
    wineserver -p </dev/null >>"$log" 2>&1
    # The desktop and wine's services start with the first program and inherit
    # its output; started here, they hold the log open, not a test's output.
    DISPLAY=$(cat "$session/display") wine "$3" warm-up </dev/null >>"$log" 2>&1
    echo "wine session ready on display $(cat "$session/display")"
    ;;
cleanup)
    stop_server
    stop_display
    ;;
*)
    echo "usage: $0 setup|cleanup SESSION_DIR" >&2
    exit 2
    ;;
esac
