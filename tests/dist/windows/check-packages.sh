#!/usr/bin/env bash
# Checks the Windows packages: the build's MSI and zip (what they hold, that
# the MSI asks for no administrator and keeps its UpgradeCode), the program
# they hold (stripped, its debug information beside it and linked, built with
# the stack protector and the checked calls), then dist/windows/package.cmake
# itself, as a maintainer runs it: unsigned, then signed in the same folder
# with a certificate made here (the outputs must be made again, and verify),
# with half a signing set-up (it must refuse), and with a signing that fails
# (it must leave no Tavik.exe at all).
#   check-packages.sh SOURCE PACKAGE_DIR EXE VERSION WORK WIXL MSIBUILD OSSLSIGNCODE
set -euo pipefail
source=$1
packages=$2
exe=$3
version=$4
work=$5
wixl=$6
msibuild=$7
osslsigncode=$8

# The installer's identity for good: a newer MSI finds an older one by it.
upgrade_code='{C422F159-182B-41ED-8575-8767E0F948E1}'
msi_name=Tavik-$version-x64.msi
zip_name=Tavik-$version-x64.zip

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
# Text as the packages hold it: CRLF line ends.
sed 's/$/\r/' "$source/LICENSE" >"$work/LICENSE.crlf"

property() { # MSI NAME -> the Property table's value, empty when there is none
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}

# What the MSI and the zip in FOLDER hold, against the Tavik.exe beside them.
check_contents() {
    local folder=$1 label=$2 extracted
    extracted=$work/extracted-$label
    rm -rf "$extracted"
    mkdir -p "$extracted/msi" "$extracted/zip"
    msiextract -C "$extracted/msi" "$folder/$msi_name" >/dev/null ||
        fail "$label: msiextract $msi_name"
    local files
    files=$(cd "$extracted/msi" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    [ "$files" = "./Programs/Tavik/LICENSE.txt ./Programs/Tavik/Tavik.exe " ] ||
        fail "$label: the MSI holds $files"
    cmp -s "$extracted/msi/Programs/Tavik/Tavik.exe" "$folder/Tavik.exe" ||
        fail "$label: the MSI's Tavik.exe is not the one beside it"
    cmp -s "$extracted/msi/Programs/Tavik/LICENSE.txt" "$work/LICENSE.crlf" ||
        fail "$label: the MSI's LICENSE.txt is not LICENSE"

    (cd "$extracted/zip" && python3 -m zipfile -e "$folder/$zip_name" .) ||
        fail "$label: cannot unpack $zip_name"
    files=$(cd "$extracted/zip" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    [ "$files" = "./LICENSE.txt ./README.txt ./Tavik.exe " ] || fail "$label: the zip holds $files"
    cmp -s "$extracted/zip/Tavik.exe" "$folder/Tavik.exe" ||
        fail "$label: the zip's Tavik.exe is not the one beside it"
    cmp -s "$extracted/zip/LICENSE.txt" "$work/LICENSE.crlf" ||
        fail "$label: the zip's LICENSE.txt is not LICENSE"
    grep -q 'AUTOSTART=0' "$extracted/zip/README.txt" || fail "$label: README.txt says no AUTOSTART=0"
}

# ------------------------------------------------------------ the build's packages
msi=$packages/$msi_name
[ -f "$msi" ] && [ -f "$packages/$zip_name" ] && [ -f "$packages/Tavik.exe" ] || {
    echo "FAILED: the build made no packages in $packages" >&2
    exit 1
}
check_contents "$packages" build
# Bit 3 of the word count: installing needs no elevation; and no ALLUSERS, so
# Windows installs for the user alone.
suminfo=$(msiinfo suminfo "$msi")
source_flags=$(echo "$suminfo" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ -n "$source_flags" ] && [ $((source_flags & 8)) -eq 8 ] ||
    fail "the MSI asks for elevation (word count '$source_flags')"
echo "$suminfo" | grep -qx 'Template: x64;1033' || fail "the MSI is not for x64"
[ -z "$(property "$msi" ALLUSERS)" ] || fail "the MSI sets ALLUSERS"
[ "$(property "$msi" UpgradeCode)" = "$upgrade_code" ] ||
    fail "the UpgradeCode is $(property "$msi" UpgradeCode), not $upgrade_code"
[ "$(property "$msi" ProductVersion)" = "$version" ] || fail "the MSI's version is not $version"

# ------------------------------------------------------------ the program
# Stripped, with its debug information beside it (in neither package) and a
# link to it that a debugger follows: the file's name and its CRC-32.
objdump=x86_64-w64-mingw32-objdump
sections=$("$objdump" -h "$packages/Tavik.exe")
! grep -qE ' \.debug_' <<<"$sections" || fail "Tavik.exe keeps debug sections"
symbols=$(x86_64-w64-mingw32-nm "$packages/Tavik.exe" 2>&1 || true)
grep -q 'no symbols' <<<"$symbols" || fail "Tavik.exe keeps its symbols"
[ -f "$packages/Tavik.exe.debug" ] || fail "no Tavik.exe.debug beside Tavik.exe"
cmp -s "$packages/Tavik.exe.debug" "$exe.debug" || fail "Tavik.exe.debug is not the build's"
x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink.bin" \
    "$packages/Tavik.exe" "$work/discarded.exe" || fail "Tavik.exe's debug link cannot be read"
python3 - "$work/debuglink.bin" "$packages/Tavik.exe.debug" <<'PY' || fail "Tavik.exe's debug link"
import struct, sys, zlib
dump, debug = open(sys.argv[1], "rb").read(), sys.argv[2]
name = dump.partition(b"\0")[0]
crc = struct.unpack_from("<I", dump, (len(name) + 4) // 4 * 4)[0] if dump else None
want = zlib.crc32(open(debug, "rb").read()) & 0xFFFFFFFF
if name != b"Tavik.exe.debug" or crc != want:
    sys.exit("the link names %r with CRC %r; the file's is %08x" % (name, crc, want))
PY
# The stack protector and the checked calls (_FORTIFY_SOURCE), in the symbols
# the debug file keeps: the checks' functions, linked in because the code calls them.
debug_symbols=$(x86_64-w64-mingw32-nm "$packages/Tavik.exe.debug")
grep -qE ' T __stack_chk_fail$' <<<"$debug_symbols" || fail "Tavik.exe has no stack protector"
grep -qE ' T __(memcpy|memmove|memset|strcpy|strcat|strncpy|sprintf|snprintf|vsnprintf)_chk$' \
    <<<"$debug_symbols" || fail "Tavik.exe calls no checked function"

# ------------------------------------------------------------ package.cmake
package() { # OUT [NAME=VALUE ...]: package.cmake into OUT, with only those signing variables
    local out=$1
    shift
    env -u TAVIK_SIGN_CERT -u TAVIK_SIGN_KEY -u TAVIK_SIGN_KEY_PASSWORD_FILE \
        -u TAVIK_SIGN_TIMESTAMP_URL "$@" \
        cmake -D EXE="$exe" -D VERSION="$version" -D OUT="$out" -D SOURCE="$source" \
        -D WIXL="$wixl" -D MSIBUILD="$msibuild" -D OSSLSIGNCODE="$osslsigncode" \
        -P "$source/dist/windows/package.cmake"
}
verify() { # FILE: osslsigncode verify against the certificate made here
    "$osslsigncode" verify -in "$1" -CAfile "$work/cert.pem" >"$work/verify.txt" 2>&1
}

out=$work/out
package "$out" >"$work/unsigned.log" 2>&1 || {
    cat "$work/unsigned.log" >&2
    fail "package.cmake, unsigned"
}
cmp -s "$out/Tavik.exe" "$exe" || fail "unsigned, Tavik.exe is not the one built"

# A throwaway code-signing certificate, its key under a password kept in a file.
printf 'throwaway password\n' >"$work/password.txt"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Tavik test signing" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -passout "file:$work/password.txt" -keyout "$work/key.pem" -out "$work/cert.pem" \
    >"$work/openssl.log" 2>&1 || {
    cat "$work/openssl.log" >&2
    echo "FAILED: openssl made no certificate" >&2
    exit 1
}
for file in Tavik.exe "$msi_name"; do
    ! verify "$out/$file" || fail "unsigned, $file verifies"
done

signing=(TAVIK_SIGN_CERT="$work/cert.pem" TAVIK_SIGN_KEY="$work/key.pem"
    TAVIK_SIGN_KEY_PASSWORD_FILE="$work/password.txt")
package "$out" "${signing[@]}" >"$work/signed.log" 2>&1 || {
    cat "$work/signed.log" >&2
    fail "package.cmake, signed"
}
for file in Tavik.exe "$msi_name"; do
    if ! verify "$out/$file"; then
        cat "$work/verify.txt" >&2
        fail "signed, $file does not verify"
    elif ! grep -q 'Subject: /CN=Tavik test signing' "$work/verify.txt"; then
        fail "signed, $file names another signer"
    fi
done
# The signature is all that differs from the program built: without it, past
# the headers (whose checksum changes) and the padding to 8 bytes, the bytes
# are the same.
"$osslsigncode" remove-signature -in "$out/Tavik.exe" -out "$work/unsigned.exe" >/dev/null 2>&1 ||
    fail "cannot take the signature off Tavik.exe"
size=$(stat -c %s "$exe")
cmp -s <(head -c "$size" "$work/unsigned.exe" | tail -c +1025) <(tail -c +1025 "$exe") ||
    fail "signing changed Tavik.exe's code or data"
check_contents "$out" signed
grep -q 'throwaway password' "$work/signed.log" && fail "the key's password was printed"

# A signing that fails (the key's password wrong) leaves no Tavik.exe behind,
# signed or not, nor a package holding one: not in the output, not staged.
printf 'not the password\n' >"$work/wrong-password.txt"
if package "$out" TAVIK_SIGN_CERT="$work/cert.pem" TAVIK_SIGN_KEY="$work/key.pem" \
    TAVIK_SIGN_KEY_PASSWORD_FILE="$work/wrong-password.txt" >"$work/failed.log" 2>&1; then
    fail "package.cmake succeeded with the key's password wrong"
fi
left=$(cd "$out" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ -z "$left" ] || fail "a failed signing left $left"

# Half a set-up signs nothing and says why.
for half in TAVIK_SIGN_CERT="$work/cert.pem" TAVIK_SIGN_KEY="$work/key.pem"; do
    # Into a folder holding unsigned packages: they go too.
    package "$work/half" >"$work/half.log" 2>&1 || fail "package.cmake, unsigned, into $work/half"
    if package "$work/half" "$half" >"$work/half.log" 2>&1; then
        fail "package.cmake with only ${half%%=*} succeeded"
    fi
    [ ! -e "$work/half/Tavik.exe" ] || fail "package.cmake with only ${half%%=*} left a Tavik.exe"
    grep -q 'needs both TAVIK_SIGN_CERT and TAVIK_SIGN_KEY' "$work/half.log" ||
        fail "package.cmake with only ${half%%=*} does not say what is missing"
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the Windows packages are as they should be"
