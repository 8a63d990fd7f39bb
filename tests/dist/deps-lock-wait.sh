#!/usr/bin/env bash
# scripts/deps.sh against a package manager whose lock another one holds:
# apt-get stood in for by a script on PATH that answers as apt-get does when
# the lock is held, for a number of calls, then installs. deps.sh must wait
# (saying so) and then install, give up with a message after its bound, and
# fail at once on any other failure.
#   deps-lock-wait.sh SOURCE
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Nothing is installed; we are root.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
# Held for the first $HELD calls (or with another error, if $OTHER is set);
# each call's arguments go to calls.
cat >"$work/bin/apt-get" <<'APT'
#!/bin/sh
echo "$*" >>"$WORK/calls"
n=$(wc -l <"$WORK/calls")
if [ -n "${OTHER:-}" ]; then
    echo "E: Unable to locate package $OTHER"
    exit 100
fi
if [ "$n" -le "$HELD" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
    echo "E: Unable to lock directory /var/lib/apt/lists/"
    exit 100
fi
exit 0
APT
chmod +x "$work/bin/"*

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs tavik_install_packages for one package; sets status, out, calls, seconds.
install() {
    rm -f "$work/calls"
    local start=$SECONDS
    set +e
    out=$(PATH="$work/bin:$PATH" WORK="$work" bash -c \
        ". '$source/scripts/deps.sh' && tavik_install_packages tavik-test-package" 2>&1)
    status=$?
    set -e
    seconds=$((SECONDS - start))
    calls=$(cat "$work/calls" 2>/dev/null || true)
}

# Held for two calls of update, then free: waits, then updates and installs.
HELD=2 TAVIK_APT_LOCK_WAIT=30 install
[ "$status" -eq 0 ] || fail "a lock held for a while: status $status"$'\n'"$out"
echo "$out" | grep -q 'holds its lock; waiting' || fail "no word of the wait"$'\n'"$out"
[ "$(echo "$calls" | grep -c ' update')" -eq 3 ] || fail "update not tried again"$'\n'"$calls"
echo "$calls" | grep -q 'install -y -q tavik-test-package' || fail "not installed"$'\n'"$calls"
echo "$calls" | grep -q 'DPkg::Lock::Timeout=' || fail "apt-get not told to wait for dpkg's lock"

# Held for good: gives up after its bound, saying so.
HELD=1000 TAVIK_APT_LOCK_WAIT=2 install
[ "$status" -ne 0 ] || fail "a lock held for good: status 0"
[ "$seconds" -le 10 ] || fail "waited $seconds s for a bound of 2"
echo "$out" | grep -q 'still holds its lock after 2 s' || fail "no word of giving up"$'\n'"$out"
echo "$calls" | grep -q ' install ' && fail "installed without the lists"

# Any other failure: at once, no wait.
HELD=0 OTHER=tavik-test-package TAVIK_APT_LOCK_WAIT=30 install
[ "$status" -ne 0 ] || fail "another failure: status 0"
[ "$(echo "$calls" | wc -l)" -eq 1 ] || fail "another failure tried again"$'\n'"$calls"
echo "$out" | grep -q 'waiting' && fail "waited on another failure"$'\n'"$out"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "deps.sh waits for the package manager's lock"
