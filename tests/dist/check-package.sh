#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh into BUILD and checks it:
# the files it installs and their modes, the release's date and version in
# what it ships, the example settings file and the description against the
# pages the program knows, the dependencies against what the programs link
# (their NEEDED entries, so a library linked later is expected without a
# change here), the hardening, the group its udev rule and service use and the
# service's wait for a named chip, lintian, and its systemd unit with
# systemd-analyze.
#   check-package.sh SOURCE BUILD
set -euo pipefail
source=$1
build=$2

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

"$source/scripts/package.sh" "$build" >"$build.log" 2>&1 || {
    cat "$build.log" >&2
    echo "FAILED: scripts/package.sh" >&2
    exit 1
}
debs=("$build"/tavik_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "FAILED: no single package in $build: ${debs[*]}" >&2
    exit 1
}
deb=${debs[0]}
echo "package: $deb"

# ------------------------------------------------------------ the files
expected_files="-rwxr-xr-x root/root /usr/bin/tavik
-rwxr-xr-x root/root /usr/bin/tavik-sim
-rw-r--r-- root/root /usr/lib/systemd/system/tavik.service
-rw-r--r-- root/root /usr/lib/sysusers.d/tavik.conf
-rw-r--r-- root/root /usr/lib/udev/rules.d/60-tavik.rules
-rw-r--r-- root/root /usr/share/doc/tavik/changelog.gz
-rw-r--r-- root/root /usr/share/doc/tavik/copyright
-rw-r--r-- root/root /usr/share/doc/tavik/examples/tavik.conf
-rw-r--r-- root/root /usr/share/lintian/overrides/tavik
-rw-r--r-- root/root /usr/share/man/man1/tavik-sim.1.gz
-rw-r--r-- root/root /usr/share/man/man1/tavik.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $2, $6 }' | LC_ALL=C sort -k3)
if [ "$files" != "$expected_files" ]; then
    fail "the package's files"
    diff <(echo "$expected_files") <(echo "$files") >&2 || true
fi

# ------------------------------------------------------------ the metadata
for field in Package:tavik Architecture:"$(dpkg --print-architecture)" Section:utils; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
done

root=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT
dpkg-deb -x "$deb" "$root"

# ------------------------------------------------------------ the release
# The manual pages and the changelog are dated by the release, and the pages
# and --version give its version and copyright, all from the top CMakeLists.txt.
release=$(sed -n 's/^set(TAVIK_RELEASE_DATE \([0-9-]*\))$/\1/p' "$source/CMakeLists.txt")
version=$(dpkg-deb -f "$deb" Version)
[ -n "$release" ] || fail "the top CMakeLists.txt gives no TAVIK_RELEASE_DATE"
changelog_date=$(zcat "$root/usr/share/doc/tavik/changelog.gz" | sed -n 's/^ -- .*  //p' | head -n1)
[ "$(date -u -d "$changelog_date" +%F 2>/dev/null)" = "$release" ] ||
    fail "the changelog is dated '$changelog_date', not the release's $release"
for page in tavik tavik-sim; do
    heading=$(zcat "$root/usr/share/man/man1/$page.1.gz" | head -n1)
    [[ "$heading" =~ ^\.TH\ [A-Z\\-]+\ 1\ $release\ \"Tavik\ $version\"\ \"User\ Commands\"$ ]] ||
        fail "$page(1) is headed '$heading', not dated $release with Tavik $version"
done
copyright=$("$root/usr/bin/tavik" --version | sed -n 2p)
[ "$copyright" = "Copyright (C) ${release%%-*} The Tavik developers" ] ||
    fail "tavik --version gives '$copyright' as its copyright"

# ------------------------------------------------------------ the example settings
# It lists every page the program knows, in the program's own order (the one
# its message for an unknown page gives), and tavik-sim finds no fault in it;
# the package's description names each page too.
printf '[pages]\n1 = no-such-page\n' >"$scratch/unknown.conf"
known=$(printf q | timeout 20 "$root/usr/bin/tavik-sim" --config "$scratch/unknown.conf" 2>&1 >/dev/null |
    sed -n 's/.*no such page (there are \(.*\)); left out$/\1/p' | sed 's/, /\n/g')
[ -n "$known" ] || fail "tavik-sim names no pages for an unknown one"
example=$root/usr/share/doc/tavik/examples/tavik.conf
listed=$(sed -n '/^\[pages\]/,/^\[[^p]/p' "$example" | sed -n 's/^[0-9][0-9]* *= *//p')
[ "$listed" = "$known" ] || {
    fail "the example lists other pages than the program knows"
    diff <(echo "$known") <(echo "$listed") >&2 || true
}
faults=$(printf q | timeout 20 "$root/usr/bin/tavik-sim" --config "$example" 2>&1 >/dev/null)
[ -z "$faults" ] || fail "tavik-sim finds faults in the example: $faults"
description=$(dpkg-deb -f "$deb" Description | tr '\n' ' ' | tr -s ' ')
declare -A page_words=([title]="a title" [cpu-mem]="CPU load and memory used"
    [disk]="disk throughput" [network]="network traffic" [temperature]="temperature"
    [uptime]="uptime" [clock]="a clock" [load]="load average" [cpu-history]="CPU history"
    [cpus]="per-CPU load" [filesystem]="filesystem fill" [battery]="the battery"
    [processes]="the top processes" [big-clock]="big-digit clock" [gpu]="the GPU")
for page in $known; do
    words=${page_words[$page]:-}
    if [ -z "$words" ]; then
        fail "a page new to this check, $page: name it in the package's description and here"
    elif ! grep -qF "$words" <<<"$description"; then
        fail "the package's description does not name the page $page ('$words')"
    fi
done
grep -qF /usr/share/doc/tavik/examples <<<"$description" ||
    fail "the package's description does not say where the example is"

# ------------------------------------------------------------ the licence
# The copyright file holds LICENSE as DEP-5 writes a licence's text, in the
# stand-alone paragraph that ends it, and names the same holder.
copyright=$root/usr/share/doc/tavik/copyright
licence_text=$(tac "$copyright" | sed '/^License: /q' | tac | tail -n +2)
[ "$licence_text" = "$(sed -e 's/^$/./' -e 's/^/ /' "$source/LICENSE")" ] ||
    fail "the copyright file's licence text is not LICENSE's"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
grep -qx 'Copyright: [0-9-]* The Tavik developers' "$copyright" ||
    fail "the copyright file names another holder"

# What the programs link, each library named by the package that holds it.
package_of() { # a library's soname -> the installed package that holds it
    local soname=$1 path candidate
    path=$(ldconfig -p | awk -v so="$soname" '$1 == so && /x86-64|x32|64bit/ { print $NF; exit }')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v so="$soname" '$1 == so { print $NF; exit }')
    [ -n "$path" ] || return 1
    # The same file may be known to dpkg under /lib or /usr/lib (merged /usr).
    for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
        dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
    done
    return 1
}
needed=$(for program in "$root"/usr/bin/*; do
    readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u)
expected_packages=$(for soname in $needed; do
    package_of "$soname" || fail "no package holds $soname"
done | sort -u)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depend_names=$(echo "$depends" | tr ',' '\n' | sed 's/[(|].*//; s/ //g' | sort -u)
for package in $expected_packages; do
    echo "$depend_names" | grep -qx "$package" || fail "Depends lacks $package (linked by the programs)"
done
for package in $depend_names; do
    [ "$package" = init-system-helpers ] && continue # the maintainer scripts' deb-systemd-helper
    echo "$expected_packages" | grep -qx "$package" || fail "Depends has $package, which nothing links"
done
for package in libftdi1-2 libstdc++6; do
    echo "$depend_names" | grep -qx "$package" || fail "Depends lacks $package"
done
# Each found by shlibdeps, with the version the symbols need.
echo "$depends" | tr ',' '\n' | grep -q 'libftdi1-2 (>= ' || fail "libftdi1-2 has no version"

# ------------------------------------------------------------ hardening
# Built with Debian's hardening flags: position-independent, relocations
# read-only after start (relro) and bound at start (bindnow), the stack
# protector, and fortified calls (the checking variants of snprintf and the like).
probes=0
for program in "$root"/usr/bin/*; do
    name=${program##*/}
    # Read whole first: grep -q leaving early would fail the pipe (pipefail).
    header=$(readelf -hW "$program")
    segments=$(readelf -lW "$program")
    dynamic=$(readelf -dW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    sections=$(readelf -SW "$program")
    grep -q 'Type: *DYN' <<<"$header" || fail "$name is not position-independent"
    grep -q GNU_RELRO <<<"$segments" || fail "$name has no relro"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
        fail "$name is not bound at start (bindnow)"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -qE ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified function"
    # The stack clash protection (x86-64's form): a frame of a page or more is
    # taken a page at a time, each page touched (orq $0x0,(%rsp)) before the
    # next, never in one step that could reach past the guard page.
    if [ "$(dpkg --print-architecture)" = amd64 ]; then
        code=$(objdump -d --no-show-raw-insn "$program")
        unprobed=$(awk '
            function hex(text, i, n) {
                n = 0
                for (i = 1; i <= length(text); i++)
                    n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
                return n
            }
            probe_due { if ($0 !~ /orq +\$0x0,\(%rsp\)/) print held; probe_due = 0 }
            /sub +\$0x[0-9a-f]+,%rsp/ {
                match($0, /\$0x[0-9a-f]+/)
                # A negative one (sub $-128 frees 128 bytes) shows as 64 bits.
                if (RLENGTH - 3 > 8) next
                size = hex(substr($0, RSTART + 3, RLENGTH - 3))
                if (size > 4096) print
                else if (size == 4096) { held = $0; probe_due = 1 }
            }' <<<"$code")
        [ -z "$unprobed" ] || fail "$name takes frames of a page or more in one step: $unprobed"
        probes=$((probes + $(grep -cE 'orq +\$0x0,\(%rsp\)' <<<"$code" || true)))
    fi
    # What dh_strip would also have taken out.
    ! grep -qE '\] \.comment ' <<<"$sections" || fail "$name keeps its .comment section"
done

# Some frame must be large enough to show the protection, or the check above
# proves nothing (tavik's reading of a link's target into a path buffer is one).
if [ "$(dpkg --print-architecture)" = amd64 ] && [ $probes -eq 0 ]; then
    fail "no frame of a page or more: nothing shows the stack clash protection"
fi

# ------------------------------------------------------------ lintian
# Every tag, experimental and pedantic ones included; what the package's
# overrides let pass is explained there. Run as root here, which lintian warns
# of on stderr; its findings go to stdout.
if ! findings=$(lintian -EvIL +pedantic --fail-on error,warning,info,pedantic,experimental \
    "$deb" 2>/dev/null); then
    fail "lintian"
fi
[ -z "$findings" ] || {
    fail "lintian findings"
    echo "$findings" >&2
}

# ------------------------------------------------------------ the group and the named chip
# The chips go to a group of the package's own, made by its sysusers.d file
# (which postinst applies before the rule), not to plugdev; the service runs in
# that group, and takes a chip only when /etc/default/tavik names one.
rule=$root/usr/lib/udev/rules.d/60-tavik.rules
sysusers=$root/usr/lib/sysusers.d/tavik.conf
grep -q 'GROUP="tavik"' "$rule" || fail "the udev rule gives the chips to no tavik group"
! grep -q plugdev "$rule" "$root/usr/lib/systemd/system/tavik.service" ||
    fail "plugdev is still named"
grep -qx 'g tavik - -' "$sysusers" || fail "the sysusers.d file makes no tavik group"
sysroot=$(mktemp -d)
mkdir -p "$sysroot/etc" "$sysroot/usr/lib/sysusers.d"
cp "$sysusers" "$sysroot/usr/lib/sysusers.d/"
if ! made=$(systemd-sysusers --root="$sysroot" --dry-run tavik.conf 2>&1) ||
    ! grep -q "Creating group 'tavik'" <<<"$made"; then
    fail "systemd-sysusers makes no tavik group from the package's file"
    echo "$made" >&2
fi
rm -rf "$sysroot"
postinst=$(dpkg-deb -I "$deb" postinst)
sysusers_line=$(grep -n 'systemd-sysusers tavik.conf' <<<"$postinst" | head -n1 | cut -d: -f1)
trigger_line=$(grep -n 'udevadm trigger' <<<"$postinst" | head -n1 | cut -d: -f1)
[ -n "$sysusers_line" ] && [ -n "$trigger_line" ] && [ "$sysusers_line" -lt "$trigger_line" ] ||
    fail "postinst does not make the group before it applies the rule"
unit_file=$root/usr/lib/systemd/system/tavik.service
grep -qx 'SupplementaryGroups=tavik' "$unit_file" || fail "the service is not in the tavik group"
grep -qx 'Environment=TAVIK_WAIT_FOR_DEVICE=1' "$unit_file" ||
    fail "the service would take the first chip found"
# The packaged program as the unit starts it, with no DEVICE named: it says
# once how to name one, takes no chip, and ends with 0 on SIGTERM (a reload's
# SIGHUP leaves it waiting).
waited=$(mktemp)
env -u TAVIK_DEVICE TAVIK_WAIT_FOR_DEVICE=1 "$root/usr/bin/tavik" 2>"$waited" &
pid=$!
sleep 1
kill -HUP "$pid" 2>/dev/null || true
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the service's tavik ended on SIGHUP, or before it"
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the service's tavik ended with $status on SIGTERM"
[ "$(grep -c 'tavik: no panel named' "$waited")" -eq 1 ] && [ "$(wc -l <"$waited")" -eq 1 ] ||
    fail "the service's tavik did not say once how to name the panel: $(cat "$waited")"
grep -q "tavik --list" "$waited" && grep -q "/etc/default/tavik" "$waited" ||
    fail "its message names neither 'tavik --list' nor /etc/default/tavik"
rm -f "$waited"

# ------------------------------------------------------------ the systemd unit
# Checked within the unpacked package: ExecStart's program and Documentation's
# manual page must be there. Its dependencies are the booted system's, which
# this root does not hold.
unit=/usr/lib/systemd/system/tavik.service
grep -qx "ExecStart=/usr/bin/tavik" "$root$unit" || fail "the unit does not start /usr/bin/tavik"
# ExecReload's kill is the system's (procps), as the booted system holds it.
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$root$unit" || fail "the unit does not reload on SIGHUP"
install -D /bin/kill "$root/bin/kill"
if ! verified=$(MANPATH="$root/usr/share/man" systemd-analyze verify --recursive-errors=no \
    --root="$root" "$unit" 2>&1) || [ -n "$verified" ]; then
    fail "systemd-analyze verify"
    echo "$verified" >&2
fi
# The sandbox's exposure, 0 (closed) to 10 (open): it must stay at 2.0 or below.
if ! security=$(systemd-analyze security --offline=yes --root="$root" --threshold=20 \
    tavik.service 2>&1); then
    fail "systemd-analyze security"
    echo "$security" >&2
fi
echo "$security" | grep 'Overall exposure'

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the package is as it should be"
