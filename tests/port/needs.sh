#!/bin/sh
# What the port needs of a firmware, read by readelf from every binary in its
# folder (scripts/handheld-port.sh's OUT/ports/crawlway): each is arm64; it
# brings at most 8 libraries, none a firmware has its own copy of (which,
# first on the library path, would stand in front of it); none needs the C++
# runtime; the C library is asked for at version 2.17 at most, the oldest
# arm64 one; and port.json's min_glibc is the highest version asked for.
#   needs.sh PORT_FOLDER
set -eu
folder=$1
game="$folder/crawlway"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

binaries=$(find "$folder" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' - {} \; -print | sort)
[ -n "$binaries" ] || fail "no binary in $folder"
for binary in $binaries; do
    machine=$(readelf -h "$binary" | sed -n 's/.*Machine: *//p')
    [ "$machine" = AArch64 ] || fail "$binary is for $machine"
    needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    versions=$(readelf -V "$binary" | grep -o '\(GLIBC\|GLIBCXX\|CXXABI\|GCC\)_[0-9.]*' | sort -uV | tr '\n' ' ')
    echo "${binary#"$folder/"}: needs $needed; versions $versions"
    case " $needed" in *" libstdc++"* | *" libgcc_s"*) fail "${binary#"$folder/"} needs the C++ runtime" ;; esac
    case " $versions" in *" GLIBCXX_"* | *" CXXABI_"*) fail "${binary#"$folder/"} asks for the C++ runtime's versions" ;; esac
done

libraries=$(ls "$game/libs.aarch64")
count=$(echo "$libraries" | grep -c .)
[ "$count" -le 8 ] || fail "$count libraries brought, more than 8"
for library in $libraries; do
    case "$library" in
    libc.so* | libm.so* | libdl.so* | libpthread.so* | libSDL2* | libstdc++* | libgcc_s* | libz.so* | \
        libpng* | libfreetype* | libasound* | libpulse* | libdbus* | libudev* | libdrm* | libEGL* | libGL* | libX*)
        fail "libs.aarch64/$library stands in front of the firmware's own" ;;
    esac
done

highest=$(readelf -V $binaries | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -1)
[ "$(printf '%s\nGLIBC_2.17\n' "$highest" | sort -V | tail -1)" = GLIBC_2.17 ] ||
    fail "the port asks for the C library at $highest, newer than 2.17"
grep -q "\"min_glibc\": \"${highest#GLIBC_}\"" "$folder/port.json" ||
    fail "port.json's min_glibc is not ${highest#GLIBC_}: $(grep min_glibc "$folder/port.json")"
echo "libraries brought: $count ($(echo $libraries)); C library at most $highest"
[ "$failed" -eq 0 ] && echo "PASS: the port's needs"
exit "$failed"
