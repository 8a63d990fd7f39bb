#!/usr/bin/env python3
"""The program's own instructions per wake-up, from two callgrind profiles of
tavik-sim (made with --separate-callers) that differ only in how long they ran.

Every function's cost is kept apart for each chain of callers it was reached
through. What was reached through the emulated panel or its terminal (a sim::
function anywhere in the chain, the emulated link's clock among them) is the
emulator's; everything else is the program's own, the library calls it makes
included (libc, libstdc++). Start-up and exit cost the same in both runs and
drop out of the difference; the wake-ups are the loop's waits (its
epoll_pwait and ppoll calls).

    scripts/callgrind-own.py SHORT.out LONG.out [TOP]

prints the instructions per wake-up and the TOP (default 25) dearest
functions, a library function with the program's function that called it.
"""
import collections
import re
import sys

# A line that names an object file or a function, the caller's or the called
# one, by its number: "fn=(12) name" the first time, "fn=(12)" after.
NAME_LINE = re.compile(r"^(c?(?:ob|fn))=\((\d+)\)(?: (.*))?$")
WAITS = ("epoll_pwait", "ppoll")


def is_emulator(frame):
    return (frame.startswith("sim::") or frame.startswith("non-virtual thunk to sim::")
            or ("_Function_handler" in frame and "sim::" in frame))


def load(path):
    """Own cost per function (per library function and caller), and the waits."""
    names = {"ob": {}, "fn": {}}
    current = {"ob": "", "fn": "", "cob": "", "cfn": ""}
    own = collections.Counter()
    waits = 0
    in_call = False
    key = None  # where the current context's own cost goes; None: the emulator's
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = NAME_LINE.match(line.rstrip("\n"))
            if m:
                kind, ident, name = m.groups()
                table = names[kind.lstrip("c")]
                if name is not None:
                    table[ident] = name
                current[kind] = table.get(ident, "")
                if kind == "fn":
                    frames = current["fn"].split("'")
                    if any(is_emulator(frame) for frame in frames):
                        key = None
                    elif current["ob"].endswith("/tavik-sim") or len(frames) < 2:
                        key = frames[0]
                    else:
                        key = frames[0] + "  <- " + frames[1]
                continue
            if line.startswith("calls="):
                in_call = True
                if current["cfn"].startswith(WAITS):
                    waits += int(line[6:].split()[0])
                continue
            if not line[:1].isdigit() and line[:1] not in ("+", "-", "*"):
                continue
            if in_call:
                # The cost of the call just named: its callee's contexts count it.
                in_call = False
                continue
            parts = line.split()
            if key is not None and len(parts) >= 2:
                own[key] += int(parts[1])
    return own, waits


def main(argv):
    short, short_waits = load(argv[1])
    long, long_waits = load(argv[2])
    top = int(argv[3]) if len(argv) > 3 else 25
    waits = long_waits - short_waits
    if waits <= 0:
        sys.exit("callgrind-own: the longer run waited no more often than the shorter")
    diff = collections.Counter({k: v - short.get(k, 0) for k, v in long.items()})
    total = sum(diff.values())
    print(f"{total / waits:.0f} instructions of the program's own per wake-up "
          f"({total} over {waits} wake-ups)")
    for name, cost in diff.most_common(top):
        print(f"{cost / waits:8.1f}  {name[:150]}")


if __name__ == "__main__":
    main(sys.argv)
