#!/usr/bin/env python3
"""The LCDproc server of tavik-sim, end to end, on loopback only.

  lcdproc_e2e.py TAVIK_SIM CASE

CASE is one of:
  lcdproc-client  Debian's lcdproc client (its CPU and memory screens) against
                  tavik-sim: its screens come after the pages as the keys step.
  compare-lcdd    one scripted session against Debian's LCDd (text driver, a
                  spare loopback port) and against tavik-sim: the same replies.
  limits          too many clients, a line too long, garbage, a client that
                  stalls and one that vanishes: answered or dropped, and the
                  pages go on.
"""
import os
import random
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

FAILURES = []
SENTINEL = "tavik_sentinel"
SENTINEL_REPLY = b'huh? Invalid command "tavik_sentinel"\n'


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Sim:
    """tavik-sim with its plain output read as it comes and keys fed to it."""

    def __init__(self, path, port, extra=()):
        self.proc = subprocess.Popen(
            [path, "--server", "127.0.0.1:%d" % port, *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=dict(os.environ, TERM="dumb"))
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.port = port
        check(wait_for_port(port), "tavik-sim listens on %d" % port)

    def _read(self):
        for raw in self.proc.stdout:
            with self.lock:
                self.lines.append(raw.decode("latin-1").rstrip("\n"))

    def states(self):
        with self.lock:
            lines = list(self.lines)
        return [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)
                if not lines[i].startswith("chip: ")]

    def last(self):
        states = self.states()
        return states[-1] if states else ("", "")

    def key(self, c):
        self.proc.stdin.write(c.encode())
        self.proc.stdin.flush()

    def wait_for(self, predicate, seconds=5.0):
        end = time.time() + seconds
        while time.time() < end:
            if predicate(self.last()):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        try:
            self.key("q")
        except OSError:
            pass
        try:
            _, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            _, err = self.proc.communicate()
        check(self.proc.returncode == 0, "tavik-sim exits 0 (%s)" % self.proc.returncode)
        text = err.decode("latin-1")
        check("would not accept" not in text, "the emulated panel took all it was sent:\n" + text)
        return text


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""

    def send(self, text):
        self.sock.sendall(text.encode("latin-1") if isinstance(text, str) else text)

    def read_until(self, marker, seconds=5.0):
        end = time.time() + seconds
        while marker not in self.buffer and time.time() < end:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                data = self.sock.recv(65536)
                if not data:
                    break
                self.buffer += data
        at = self.buffer.find(marker)
        if at < 0:
            return None
        text = self.buffer[:at + len(marker)]
        self.buffer = self.buffer[at + len(marker):]
        return text.decode("latin-1")

    def exchange(self, line):
        """The replies to one line, the events (listen, ignore) left out."""
        # An unknown command after it: its answer ends the line's, before
        # hello and after alike.
        self.send(line + "\n" + SENTINEL + "\n")
        text = self.read_until(SENTINEL_REPLY)
        if text is None:
            return None
        replies = text.split("\n")[:-2]
        return [r for r in replies if not r.startswith(("listen ", "ignore "))]

    def closed_within(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                try:
                    if not self.sock.recv(65536):
                        return True
                except OSError:
                    return True
        return False

    def close(self):
        self.sock.close()


def case_lcdproc_client(sim_path):
    port = free_port()
    sim = Sim(sim_path, port)
    check(sim.wait_for(lambda s: s[0].startswith("= Quillomarve =")), "the title page first")
    client = subprocess.Popen(["lcdproc", "-f", "-s", "127.0.0.1", "-p", str(port), "C", "M"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(2)
    check(sim.last()[0].startswith("= Quillomarve ="), "an info screen waits for the keys")
    seen_cpu = seen_mem = False
    back_to_title = False
    for _ in range(12):
        sim.key("1")
        time.sleep(1.2)
        row0, row1 = sim.last()
        seen_cpu = seen_cpu or row0.startswith("CPU [")
        seen_mem = seen_mem or (row0.startswith("M ") and row1.startswith("S "))
        if seen_cpu and seen_mem and row0.startswith("= Quillomarve ="):
            back_to_title = True
            break
    check(seen_cpu, "lcdproc's CPU screen shown on the panel")
    check(seen_mem, "lcdproc's memory screen shown on the panel")
    check(back_to_title, "the keys step on from the clients' screens to the title")
    client.terminate()
    client.wait(timeout=10)
    sim.stop()
    print("\n".join("%s|%s" % s for s in sim.states()[-12:]))


LCDD_CONF = """[server]
DriverPath=/usr/lib/x86_64-linux-gnu/lcdproc/
Driver=text
Bind=127.0.0.1
Port=%d
User=%s
ReportToSyslog=no
ServerScreen=no
WaitTime=5
[text]
Size=16x2
"""

# One session, line by line; each line's replies must be the same from both.
SCRIPT = [
    "screen_add early", "bogus", "hello", "client_set -name cmp", "client_set",
    "client_set -name a b", "noop", "\"unterminated", "screen_add", "screen_add s",
    "screen_add s", "screen_set s", "screen_set x -name a", "screen_set s -priority info",
    "screen_set s -priority bogus", "screen_set s -priority 0",
    "screen_set s -duration 10 -timeout 100", "screen_set s -bogus 1",
    "screen_set s -duration 8 bogus -heartbeat off", "screen_set s -name",
    "screen_set s -name {My Screen}", "screen_set s -cursor_x x", "screen_set s -wid 20 -hgt 4",
    "widget_add s w2", "widget_add q w2 string", "widget_add s w2 bogus",
    "widget_add s w string", "widget_add s w string", "widget_set s w 1 1 \"Hello world\"",
    "widget_set s w 1 1", "widget_set s w x y z", "widget_set s w -5 9 x",
    "widget_set s w 0 0 x", "widget_set s nope 1 1 a", "widget_set q w 1 1 a",
    "widget_add s t title", "widget_set s t", "widget_set s t a b", "widget_set s t {Title}",
    "widget_add s h hbar", "widget_set s h 1 2 40", "widget_set s h 1 1 -5",
    "widget_add s i icon", "widget_set s i 14 1 HEART_FILLED", "widget_set s i 14 1 NOPE",
    "widget_add s sc scroller", "widget_set s sc 1 2 16 2 h 2 \"scrolling text here\"",
    "widget_set s sc 1 1 16 1 h 1", "widget_set s sc 1 1 16 1 x 1 t",
    "widget_add s n num", "widget_set s n 1 5", "widget_set s n 1 11",
    "widget_add s f frame", "widget_set s f 1 1 16 2 16 4 v 8",
    "widget_set s f 1 1 16 2 16 4 q 8", "widget_add s fw string -in f",
    "widget_add s fw2 string -in nope", "widget_del s",
    "widget_del s w", "widget_del s w", "widget_del s w", "client_add_key",
    "client_add_key Up", "client_add_key -bogus", "client_del_key Nope", "client_del_key",
    "backlight", "backlight on", "output on", "output 5", "output bogus", "output",
    "sleep 1", "sleep 100", "sleep x", "sleep",
    "menu_add_item {} C checkbox {CPU} -value on", "menu_goto", "menu_set_main {}",
    "screen_del s extra", "screen_del s", "screen_del s",
]


def case_compare_lcdd(sim_path):
    lcdd_port = free_port()
    with tempfile.TemporaryDirectory() as folder:
        conf = os.path.join(folder, "LCDd.conf")
        with open(conf, "w") as f:
            f.write(LCDD_CONF % (lcdd_port, "root" if os.getuid() == 0 else os.environ.get("USER", "nobody")))
        lcdd = subprocess.Popen(["LCDd", "-f", "-c", conf], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            check(wait_for_port(lcdd_port), "LCDd listens")
            sim = Sim(sim_path, free_port())
            ours, theirs = Client(sim.port), Client(lcdd_port)
            for line in SCRIPT:
                a, b = theirs.exchange(line), ours.exchange(line)
                check(a is not None and a == b,
                      "%r: LCDd says %r, Tavik %r" % (line, a, b))
            for c in (ours, theirs):
                c.send("bye\n")
                check(c.closed_within(5), "bye closes the connection")
            sim.stop()
        finally:
            lcdd.terminate()
            lcdd.wait(timeout=10)


def case_limits(sim_path):
    sim = Sim(sim_path, free_port())
    port = sim.port
    hello = "connect LCDproc 0.5.9 protocol 0.3 lcd wid 16 hgt 2 cellwid 5 cellhgt 8"

    # Sixteen clients are served; the seventeenth is closed at once.
    clients = [Client(port) for _ in range(16)]
    for c in clients:
        check(c.exchange("hello") == [hello], "each of sixteen clients is answered")
    extra = Client(port)
    check(extra.closed_within(3), "a seventeenth client is turned away")
    for c in clients[1:]:
        c.close()
    time.sleep(0.3)

    main = clients[0]
    # A line longer than the limit is told of and dropped; the next is served.
    main.send("noop " + "a" * 5000 + "\n")
    check(main.exchange("noop") == ["huh? Line too long", "noop complete"],
          "a line too long is told of and dropped")
    # Garbage, from a seed: only huh? comes back, and the client stays.
    rng = random.Random(28)
    for _ in range(200):
        junk = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 80)))
        junk = junk.replace(b"\n", b" ").replace(b"bye", b"b_e")
        replies = main.exchange(junk.decode("latin-1"))
        check(replies is not None and all(r.startswith(("huh?", "noop complete", "success",
                                                        "connect", "sleeping", "Tavik"))
                                           for r in replies),
              "garbage is answered with huh? (%r -> %r)" % (junk, replies))
    check(main.exchange("noop") == ["noop complete"], "the client is still served after the garbage")

    # A client that vanishes with its screen in front: the pages come back.
    gone = Client(port)
    for line in ["hello", "screen_add g", "screen_set g -priority foreground -heartbeat off",
                 "widget_add g w string", "widget_set g w 1 1 GONE-SOON"]:
        gone.exchange(line)
    check(sim.wait_for(lambda s: s[0].startswith("GONE-SOON")), "a foreground screen shows at once")
    gone.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    gone.close()
    check(sim.wait_for(lambda s: s[0].startswith("= Quillomarve =")),
          "a client gone takes its screen with it")

    # A client that sends and never reads: dropped once its replies pile up.
    stall = Client(port)
    stall.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stall.sock.setblocking(False)
    chunk = b"noop\n" * 2000
    sent, dropped = 0, False
    end = time.time() + 20
    while time.time() < end and sent < 64 * 1024 * 1024:
        try:
            sent += stall.sock.send(chunk)
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:
            dropped = True
            break
    if not dropped:
        stall.sock.setblocking(True)
        dropped = stall.closed_within(10)
    check(dropped, "a client that never reads is dropped (%d bytes sent)" % sent)
    # Through it all the pages went on: a key still steps to the CPU page.
    sim.key("1")
    check(sim.wait_for(lambda s: s[0].startswith("CPU:")), "the pages still step")
    check(main.exchange("noop") == ["noop complete"], "the other client is still served")
    err = sim.stop()
    check("a client dropped: its replies went unread" in err, "the drop is in the log:\n" + err)


def main():
    sim_path, case = sys.argv[1], sys.argv[2]
    {"lcdproc-client": case_lcdproc_client, "compare-lcdd": case_compare_lcdd,
     "limits": case_limits}[case](sim_path)
    if FAILURES:
        print("%d passed, %d failed" % (0, len(FAILURES)))
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
