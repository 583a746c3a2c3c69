# What each picture in docs/ that scripts/screenshots.sh takes shows, as the
# files it is drawn from (sourced by that script and by tests/pictures.sh).
# The script writes the hash of those files into the picture's comment; the
# test fails when they have changed since, that is when a picture is older
# than what it shows.

# The pictures, by name in docs/ without .png.
pictures="menu play pause browser"

# The files picture $1 is drawn from, relative to the tree's root.
picture_sources() {
    case "$1" in
    menu) echo src/gfx/Menu.cpp data/arial.ttf ;;
    play | pause)
        echo data/Tiles.bmp data/Beetle.bmp data/Cursor.bmp data/Gauge.bmp data/Border1.bmp \
            data/Border2.bmp data/Pause.bmp data/arial.ttf src/app/StatusLine.cpp ;;
    browser) echo web/index.html web/page.js "$(picture_sources play)" ;;
    esac
}

# "sources SHA-256" of picture $1's sources in the tree at $2, as its comment reads.
picture_comment() {
    # Word splitting wanted: one file name a word.
    # shellcheck disable=SC2046
    echo "sources $(cd "$2" && cat $(picture_sources "$1") | sha256sum | cut -d' ' -f1)"
}
