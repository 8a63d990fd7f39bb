#!/usr/bin/env bash
# Takes the picture of the emulated panel that README shows: Tavik.exe under
# wine with the emulated panel on its CPU and memory page.
#
#   panel-screenshot.sh BUILD_DIR OUT.png     (BUILD_DIR: a Windows build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$2
session=$build/tests/e2e-wine/session
work=$build/tests/e2e-wine/run/screenshot
driver=$build/tests/e2e-wine/tavik-driver.exe

# About three fifths of this machine's memory in use, so that both bars show.
used_mb=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.6 }' /proc/meminfo)
cat >"$build/tests/e2e-wine/screenshot.txt" <<SCENARIO
env TAVIK_TEST_PDH_CPU 42
env-avail-mb TAVIK_TEST_PDH_MEM_MB $used_mb
env TAVIK_TEST_PDH_DISK_BPS 0
start
panel row0 "= Quillomarve = "
panel-key 0
panel row0 "CPU: 42% {5}{5}{4}{0}{0}{0}{0}"
sleep 500
snapshot panel.bmp
command 57665
exits
SCENARIO

bash "$here/wine-session.sh" setup "$session" "$driver"
trap 'bash "$here/wine-session.sh" cleanup "$session"' EXIT
bash "$here/run-scenario.sh" "$session" "$work" "$build/tests/e2e-wine/screenshot.txt" "$driver" \
    "$build/bin/Tavik.exe" "$build/tests/e2e-wine/test-pdh/pdh.dll" \
    "$build/emulated-panel/FTD2XX.dll"

# BMP to PNG with nothing but Python's standard library.
python3 - "$work/panel.bmp" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
offset = struct.unpack_from('<I', data, 10)[0]
width, height = struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):  # the file holds the bottom row first
    row = data[offset + y * stride: offset + y * stride + width * 3]
    rows.append(b'\0' + b''.join(row[i + 2:i + 3] + row[i + 1:i + 2] + row[i:i + 1]
                                 for i in range(0, len(row), 3)))
def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body +
            struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
open(sys.argv[2], 'wb').write(png)
PY
echo "wrote $out"
