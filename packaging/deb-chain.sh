#!/bin/bash
# The Debian package put through the checks Debian runs on an upload, each in
# a root of its own made from Debian's archive (never this machine's packages):
#   deb-chain.sh sbuild DIR         builds DIR/crawlway_*.dsc with sbuild in a minimal
#                                   Debian 12 root holding only its Build-Depends, then
#                                   lints the source and the binary packages
#   deb-chain.sh autopkgtest DIR SUITE  debian/tests/ on the built package in a fresh
#                                   root of SUITE (bookworm, trixie)
#   deb-chain.sh piuparts DIR       install and purge, and install, upgrade from the
#                                   previous build and purge, in a clean Debian 12 root
#   deb-chain.sh reproducible DIR   two builds of the .dsc in different paths, at
#                                   different times, under another umask, locale and
#                                   more must give byte-identical .debs
# The roots are mmdebstrap tarballs kept in CRAWLWAY_DEB_CACHE (by default
# ~/.cache/crawlway-deb) and made anew once they are a week old. Needs root
# (piuparts, and a range in /etc/subuid for the unshare of sbuild and
# autopkgtest) and network access to Debian's archive.
set -euo pipefail

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
cache=${CRAWLWAY_DEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/crawlway-deb}
mirror=http://deb.debian.org/debian
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "deb-chain.sh: run it as root"
mkdir -p "$cache"

# sbuild and autopkgtest map root's ids to a range of its own in a user
# namespace; a machine that gives root no range gets one that no user holds.
subids() {
    local file
    for file in /etc/subuid /etc/subgid; do
        grep -q '^root:' "$file" 2>/dev/null || echo 'root:1000000:65536' >>"$file"
    done
}

# Prints the path of the tarball of a root: VARIANT (buildd: with
# build-essential, for sbuild; minbase: the least that runs apt) of SUITE.
root_tarball() {
    local variant=$1 suite=$2 tarball="$cache/$2-$1.tar.gz"
    if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
        echo "== making the $suite $variant root (mmdebstrap)" >&2
        # A root lives for one run: dpkg need not sync every file it writes.
        nice mmdebstrap --quiet --variant="$variant" --dpkgopt=force-unsafe-io \
            --aptopt='Acquire::Languages "none"' "$suite" "${tarball%.tar.gz}.new.tar.gz" >&2 ||
            fail "mmdebstrap $variant $suite"
        mv "${tarball%.tar.gz}.new.tar.gz" "$tarball"
    fi
    echo "$tarball"
}

one() {
    local pattern=$1 found
    # shellcheck disable=SC2206
    found=($pattern)
    [ "${#found[@]}" -eq 1 ] && [ -e "${found[0]}" ] || fail "not exactly one $pattern"
    echo "${found[0]}"
}

# Builds the .dsc in DIR with sbuild; the results land in DIR, with the
# build's log in crawlway_VERSION_amd64.build (a link to the newest; sbuild
# writes nothing more to its output unless it cannot start). Extra arguments
# go to sbuild.
sbuild_dsc() {
    local dir=$1
    shift
    subids
    local tarball
    tarball=$(root_tarball buildd bookworm)
    # The root is Debian 12's; the upload goes where the changelog says.
    local dist
    dist=$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Distribution)
    (cd "$dir" && nice sbuild --chroot-mode=unshare --chroot="$tarball" --dist="$dist" \
        --no-run-lintian --no-run-autopkgtest --no-run-piuparts --no-apt-upgrade \
        --no-apt-distupgrade --jobs=2 "$@" "$(one "$dir/crawlway_*.dsc")") >"$dir/sbuild.log" 2>&1 || {
        tail -n 40 "$dir/sbuild.log" "$dir"/crawlway_*_amd64.build >&2 2>/dev/null || true
        fail "sbuild; its log: $(echo "$dir"/crawlway_*_amd64.build) (and what it said beside it: $dir/sbuild.log)"
    }
}

step_sbuild() {
    local dir=$1
    echo "== sbuild in a clean Debian 12 root"
    rm -f "$dir"/*.deb "$dir"/*.changes "$dir"/*.buildinfo
    sbuild_dsc "$dir" --source --arch-any --arch-all
    grep -E '^(Build-Depends|Status|Build needed)' "$dir"/crawlway_*_amd64.build || true
    local changes
    changes=$(one "$dir/crawlway_*_amd64.changes")
    echo "built: $(sed -n '/^Files:/,$p' "$changes" | awk 'NR > 1 { print $5 }' | tr '\n' ' ')"

    echo "== lintian --pedantic -I -E on the source and binary packages"
    lintian --pedantic -I -E --show-overrides --fail-on error,warning "$changes" ||
        fail "lintian found errors or warnings"
}

step_autopkgtest() {
    local dir=$1 suite=$2 tarball
    echo "== autopkgtest on Debian $suite (autopkgtest-virt-unshare)"
    subids
    tarball=$(root_tarball minbase "$suite")
    rm -rf "$dir/autopkgtest-$suite"
    # The packages are built on Debian 12, with its libraries: the board's
    # ICU changes its soname with each release, so on a later one the board
    # and the page cannot install, and only the game's tests run.
    local only=()
    [ "$suite" = bookworm ] || only=(--test-name installed-game --test-name replays)
    nice autopkgtest --apt-upgrade "${only[@]}" --output-dir "$dir/autopkgtest-$suite" \
        "$(one "$dir/crawlway_*_amd64.deb")" "$(one "$dir/crawlway-board_*_amd64.deb")" \
        "$(one "$dir/crawlway-web_*_all.deb")" "$(one "$dir/crawlway_*.dsc")" \
        -- unshare --release "$suite" --tarball "$tarball" ||
        fail "autopkgtest on $suite; its output: $dir/autopkgtest-$suite"
}

# The previous build: the package the last passing run of this step tested,
# or, on a machine that has none, the package of the commit before this one.
previous_build() {
    local dir=$1 previous="$cache/previous"
    if ! ls "$previous"/crawlway_*_amd64.deb >/dev/null 2>&1; then
        local commit work
        # A shallow clone (CI's usual one) lacks it.
        commit=$(git -C "$repo" rev-parse --verify --quiet 'HEAD~1^{commit}') ||
            fail "no previous build kept in $previous, and the commit before HEAD is not in this clone (shallow? git fetch --deepen=1)"
        echo "no previous build kept; building commit ${commit:0:12}"
        work="$dir/previous-build"
        rm -rf "$work" "$previous.new"
        mkdir -p "$work/crawlway" "$previous.new"
        git -C "$repo" archive "$commit" | tar -x -C "$work/crawlway"
        (cd "$work" && dpkg-source -b crawlway >/dev/null)
        DEB_BUILD_OPTIONS=nocheck sbuild_dsc "$work" --profiles=nocheck --arch-any
        cp "$(one "$work/crawlway_*_amd64.deb")" "$previous.new/"
        echo "$commit" >"$previous.new/commit"
        rm -rf "$previous"
        mv "$previous.new" "$previous"
    fi
    echo "previous build: $(basename "$(one "$previous/crawlway_*_amd64.deb")") of commit $(cut -c1-12 "$previous/commit")"
}

step_piuparts() {
    local dir=$1 tarball deb
    echo "== piuparts in a clean Debian 12 root"
    tarball=$(root_tarball minbase bookworm)
    deb=$(one "$dir/crawlway_*_amd64.deb")
    previous_build "$dir"
    # The previous build is the archive's version: piuparts installs it with
    # apt, upgrades it to this build and purges, after the install-purge test.
    # apt reads the repository as a user of its own, so it lies where all may
    # read it.
    local repo_dir
    repo_dir=$(mktemp -d /tmp/crawlway-previous.XXXXXX)
    chmod 755 "$repo_dir"
    cp "$cache"/previous/crawlway_*_amd64.deb "$repo_dir/"
    (cd "$repo_dir" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
    local status=0
    nice piuparts --basetgz "$tarball" --distribution bookworm --mirror "$mirror main" \
        --bindmount "$repo_dir" --extra-repo "deb [trusted=yes] file://$repo_dir ./" \
        --fail-if-inadequate --logfile "$dir/piuparts.log" "$deb" >/dev/null 2>&1 || status=$?
    rm -rf "$repo_dir"
    [ "$status" -eq 0 ] || {
        grep -E '^[0-9:]+m[0-9.]+s (ERROR|FAIL)' "$dir/piuparts.log" | head -30 >&2 || true
        fail "piuparts; its log: $dir/piuparts.log"
    }
    grep -q 'PASS: Installation, upgrade and purging tests' "$dir/piuparts.log" ||
        fail "piuparts left out the upgrade: apt did not see the previous build"
    grep -E 'INFO: PASS' "$dir/piuparts.log"
    # The board's and the page's packages are new: installed with the game
    # (and nginx) and purged again.
    status=0
    nice piuparts --basetgz "$tarball" --distribution bookworm --mirror "$mirror main" \
        --no-upgrade-test --fail-if-inadequate --logfile "$dir/piuparts-board.log" \
        "$deb" "$(one "$dir/crawlway-board_*_amd64.deb")" "$(one "$dir/crawlway-web_*_all.deb")" \
        >/dev/null 2>&1 || status=$?
    [ "$status" -eq 0 ] || {
        grep -E '^[0-9:]+m[0-9.]+s (ERROR|FAIL)' "$dir/piuparts-board.log" | head -30 >&2 || true
        fail "piuparts of crawlway-board and crawlway-web; its log: $dir/piuparts-board.log"
    }
    grep -E 'INFO: PASS' "$dir/piuparts-board.log"
    rm -rf "$cache/previous.new"
    mkdir -p "$cache/previous.new"
    cp "$deb" "$cache/previous.new/"
    git -C "$repo" rev-parse HEAD >"$cache/previous.new/commit"
    rm -rf "$cache/previous"
    mv "$cache/previous.new" "$cache/previous"
}

step_reproducible() {
    local dir=$1 source
    echo "== two builds of the source package must give the same .debs (reprotest)"
    rm -rf "$dir/reprotest" "$dir/reprotest-source"
    mkdir -p "$dir/reprotest-source"
    source="$dir/reprotest-source/crawlway"
    dpkg-source -x "$(one "$dir/crawlway_*.dsc")" "$source" >/dev/null
    # The second build: another path, 373 days later under faketime, another
    # umask, locale, time zone, home, host and domain name, kernel version,
    # number of processors and ASLR. Users need a second account and file
    # ordering a FUSE mount, which a container may lack; both are left out.
    # The tests change nothing in the package and ran in the sbuild step.
    nice reprotest --verbosity 1 --store-dir "$dir/reprotest" --min-cpus 2 \
        --variations "+all,-user_group,-fileordering" \
        --build-command 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -Pnocheck -us -uc -b' \
        "$source" '../*.*deb' >"$dir/reprotest.log" 2>&1 || {
        tail -30 "$dir/reprotest.log" >&2
        local report
        for report in "$dir"/reprotest/*.diffoscope.out; do
            [ -s "$report" ] || continue
            echo "== diffoscope: $report" >&2
            cat "$report" >&2
        done
        fail "the two builds differ, or one failed: $dir/reprotest.log"
    }
    grep -E 'build "experiment|^Reproduction successful|^[0-9a-f]{64} ' "$dir/reprotest.log" |
        sed 's/^INFO:reprotest://'
    # For information: the clean root's toolchain may be newer than this
    # machine's, so a difference from sbuild's package is not a failure.
    local deb
    for deb in "$dir"/*.deb; do
        [ -e "$deb" ] || continue
        if cmp -s "$deb" "$dir/reprotest/control/$(basename "$deb")"; then
            echo "$(basename "$deb") from sbuild's clean root is the same, byte for byte"
        else
            echo "$(basename "$deb") from sbuild's clean root differs (another toolchain?)"
        fi
    done
}

step=${1:-}
shift || true
case "$step" in
sbuild) step_sbuild "$(realpath "$1")" ;;
autopkgtest) step_autopkgtest "$(realpath "$1")" "$2" ;;
piuparts) step_piuparts "$(realpath "$1")" ;;
reproducible) step_reproducible "$(realpath "$1")" ;;
*)
    echo "usage: deb-chain.sh sbuild|autopkgtest|piuparts|reproducible DIR [SUITE]" >&2
    exit 2
    ;;
esac
