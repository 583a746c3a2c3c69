#!/bin/sh
# The README names the packages `make run` and `make test` install word for
# word as scripts/install-deps.sh installs them, so the two cannot drift.
#   readme-packages.sh SOURCE_DIR
set -eu
cd "$1"
run=$(sh scripts/install-deps.sh --print run)
all=$(sh scripts/install-deps.sh --print test)
tests=${all#"$run "}
# The README wraps its lists over several lines.
readme=$(tr '\n' ' ' <README.md | tr -s ' ')
status=0
for list in "$run" "$tests"; do
    case "$readme" in
    *"\`$list\`"*) echo "README.md lists: $list" ;;
    *)
        echo "README.md does not list, between backquotes: $list"
        status=1
        ;;
    esac
done
exit $status
