#!/usr/bin/env python3
"""The program's own instructions per wake-up, from two callgrind profiles of
tavik-sim that differ only in how long they ran.

The program's own code is every function of the tavik-sim binary outside the
emulated panel and its terminal (sim::), with what the library calls it makes
cost (libc, libstdc++); whatever a call into sim:: costs is the emulator's.
Start-up and exit cost the same in both runs and drop out of the difference;
the wake-ups are the loop's waits (epoll_pwait and ppoll calls).

    scripts/callgrind-own.py SHORT.out LONG.out [TOP]

prints the instructions per wake-up and the TOP (default 25) dearest
functions, each call into a library listed beside its caller.
"""
import collections
import re
import sys

SPEC = re.compile(r"^(c?(?:ob|fn))=\((\d+)\)(?: (.*))?$")
WAITS = ("epoll_pwait", "ppoll")


def is_emulator(name):
    return name.startswith("sim::") or name.startswith("non-virtual thunk to sim::")


def load(path):
    """Own cost per function (and per library call), and the loop's waits."""
    names = {"ob": {}, "fn": {}}
    current = {"ob": "", "fn": "", "cob": None, "cfn": ""}
    own = collections.Counter()
    waits = 0
    in_call = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = SPEC.match(line.rstrip("\n"))
            if m:
                key, ident, name = m.groups()
                table = names[key.lstrip("c")]
                if name is not None:
                    table[ident] = name
                current[key] = table.get(ident, "")
                continue
            if line.startswith("calls="):
                in_call = True
                if current["cfn"].startswith(WAITS):
                    waits += int(line[6:].split()[0])
                continue
            if not line[:1].isdigit() and line[:1] not in ("+", "-", "*"):
                continue
            parts = line.split()
            if len(parts) < 2:
                continue
            cost = int(parts[1])
            ob, fn = current["ob"], current["fn"]
            ours = ob.endswith("/tavik-sim") and not is_emulator(fn)
            if in_call:
                # The cost of the whole call just named.
                in_call = False
                callee_ob = current["cob"] or ob
                current["cob"] = None
                cfn = current["cfn"]
                library = not callee_ob.endswith("/tavik-sim")
                if ours and library and not cfn.startswith("__libc_start_main"):
                    own[fn + "  -> " + cfn] += cost
            elif ours:
                own[fn] += cost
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
