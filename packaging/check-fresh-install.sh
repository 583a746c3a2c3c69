#!/bin/bash
# Installs the built .deb as docs/debian.md says, `apt-get install ./crawlway_*.deb`
# as root, in a bare root of a Debian release made by mmdebstrap, and checks
# what apt chose for it: sdl12-compat as the SDL layer the game loads, never
# classic SDL 1.2.15 (on Debian 12 its libsdl1.2debian would satisfy the
# SDL libraries' own dependencies). Then the installed game, started as root
# from /usr/games with no display, must say so in its one line and exit 1.
#   check-fresh-install.sh DEB [SUITE...]    SUITE: bookworm (default), trixie
# Needs root, mmdebstrap and network access to Debian's archive.
set -euo pipefail
deb=$(realpath "$1")
shift
suites=("${@:-bookworm}")
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-install.sh: run it as root (mmdebstrap)" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "check-fresh-install.sh: mmdebstrap is missing" >&2; exit 2; }
work=$(mktemp -d /tmp/fresh-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Under a name the command in docs/debian.md matches.
name="crawlway_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb"
cp "$deb" "$work/$name"

# Runs inside the root, as root with root's environment, after the install.
cat >"$work/inside.sh" <<'EOF'
set -eu
fail() {
    echo "FAIL: $*"
    exit 1
}
echo "== what apt chose"
dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' 'libsdl1.2*' 'libsdl2-2.0-0' 2>/dev/null |
    grep '^ii' || true
# Classic SDL is the last upstream 1.2.15; sdl12-compat numbers itself 1.2.50 and on.
for package in libsdl1.2debian libsdl1.2-compat-shim; do
    version=$(dpkg-query -W -f '${Version}' "$package" 2>/dev/null) || continue
    [ -n "$version" ] || continue
    case "$(dpkg-query -W -f '${db:Status-Abbrev}' "$package")" in ii*) ;; *) continue ;; esac
    dpkg --compare-versions "$version" ge 1.2.50 || fail "apt installed classic SDL: $package $version"
done
library=$(ldd /usr/lib/games/crawlway/crawlway | sed -n 's/^\s*libSDL-1\.2\.so\.0 => \(\S*\).*/\1/p')
[ -n "$library" ] || fail "the game does not load libSDL-1.2.so.0"
real=$(readlink -f "$library")
owner=$(dpkg -S "$real" | cut -d: -f1)
case "$owner" in
libsdl1.2-compat | libsdl1.2debian) ;;
*) fail "libSDL-1.2.so.0 is $real, from $owner" ;;
esac
version=$(dpkg-query -W -f '${Version}' "$owner")
dpkg --compare-versions "$version" ge 1.2.50 || fail "the game loads classic SDL: $real ($owner $version)"
echo "the game loads $library -> $real, from $owner $version (sdl12-compat)"

echo "== started as root with no display"
command -v crawlway >/dev/null && fail "crawlway is on root's PATH ($PATH); docs/debian.md says it is not"
status=0
output=$(cd / && timeout 20 /usr/games/crawlway 2>&1) || status=$?
echo "$output"
[ "$status" -eq 1 ] || fail "status $status, not 1"
case "$output" in
*"Crawlway: cannot open a display: "*) ;;
*) fail "no 'cannot open a display' line" ;;
esac
[ "$(printf '%s\n' "$output" | grep -c '^Crawlway:')" -eq 1 ] || fail "more than one line of the game's"
echo "status 1 with the one line"
EOF

for suite in "${suites[@]}"; do
    echo "=== $suite: apt-get install ./crawlway_*.deb in a bare root"
    # No terminal and only root's own variables inside, as after logging in as
    # root on a console without graphics.
    nice -n 10 mmdebstrap --quiet --variant=minbase \
        --customize-hook="copy-in $work/$name $work/inside.sh /root" \
        --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive sh -c "cd /root && apt-get install -y ./crawlway_*.deb >/root/install.log 2>&1 || { cat /root/install.log; exit 1; }"' \
        --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh /root/inside.sh </dev/null' \
        "$suite" /dev/null
    echo "=== $suite: passed"
done
