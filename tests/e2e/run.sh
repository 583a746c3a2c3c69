#!/usr/bin/env bash
# The real game in a real X window, driven by key presses and judged from
# screenshots: menu, switching the display, play, pause and quitting.
#   run.sh GAME_BINARY DATA_DIR
# Every wait is for a sign (a display number written back, a window mapped,
# a picture on the screen, the process gone) up to a limit, which
# CRAWLWAY_TEST_TIME_SCALE multiplies on a slow machine.
set -euo pipefail
. "$(dirname "$0")/common.sh"
need_tools matchbox-window-manager xdotool xprop import convert compare

# The screen is 16:9, so the game's 320 x 240 fills its height three times
# over, centred between black bars. Classic SDL 1.2 (CRAWLWAY_E2E_SDL=classic)
# does not scale: its full screen shows the picture centred, pixel for pixel.
screen_w=1280 screen_h=720 scale=3 left=160 top=0
if [ "${CRAWLWAY_E2E_SDL:-}" = classic ]; then
    scale=1 left=480 top=240
fi

# --- helpers -------------------------------------------------------------

alive() {
    kill -0 "$game_pid" 2>/dev/null
}

# Polls a command until it holds, for up to $1 seconds (scaled) of real
# time, however long each try takes. Tries are half a second apart: a window
# over the game is closed once it is seen, and on classic SDL 1.2 a full
# screen covered for only a tenth of a second stayed black once uncovered.
within() {
    local end=$((SECONDS + $1 * scale_time + 1))
    shift
    while true; do
        "$@" && return 0
        alive || fail "the game ended unexpectedly: $(cat "$work/game.log")"
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.5
    done
}

# A press and its release. The game reads its keys as events, in the order
# they came, so a key needs no holding; each caller waits for what the key
# does to show.
key() {
    xdotool key "$@"
}

# A screenshot, and a copy of the game's picture at one pixel per game pixel;
# grab and cut are its two steps, for a shot that must be quick.
grab() {
    import -window root "$work/$1.png"
}
cut() {
    convert "$work/$1.png" -crop $((320 * scale))x$((240 * scale))+$left+$top +repage \
        -sample 320x240! "$work/$1-game.png"
}
shot() {
    grab "$1"
    cut "$1"
}

# Pixels of colour $3 in region $2 (WxH+X+Y, game pixels) of shot $1.
count() {
    convert "$work/$1-game.png" -crop "$2" +repage -fuzz 4% -fill black +opaque "$3" \
        -fill white -opaque "$3" -format '%[fx:round(mean*w*h)]' info:
}

colour() {
    convert "$work/$1.png" -format "%[pixel:p{$2,$3}]" info:
}

# The highlighted "Start Game", and the two entries below it.
start_entry=90x16+120+100
other_entries=180x36+110+120

describe() {
    echo "white pixels $(count "$1" 320x240+0+0 white) of 76800," \
        "red in \"Start Game\" $(count "$1" $start_entry red)," \
        "red in the other entries $(count "$1" $other_entries red)"
}

menu_shown() {
    shot menu
    [ "$(count menu 320x240+0+0 white)" -gt 60000 ] &&
        [ "$(count menu $start_entry red)" -gt 20 ] &&
        [ "$(count menu $other_entries red)" -eq 0 ]
}

# The picture is centred, and each game pixel is an exact 3 x 3 block, so
# the scaling keeps the pixels crisp.
full_screen_crisp() {
    convert "$work/$1.png" -crop $((320 * scale))x$((240 * scale))+$left+$top +repage \
        "$work/$1-area.png"
    convert "$work/$1-game.png" -sample $((320 * scale))x$((240 * scale))! "$work/$1-blocks.png"
    local blurred
    blurred=$(compare -metric AE "$work/$1-area.png" "$work/$1-blocks.png" null: 2>&1 || true)
    [ "$blurred" = 0 ] || fail "scaled pixels are not exact ${scale}x${scale} blocks: $blurred differ"
    if [ "$(colour "$1" $((left - 1)) $top)" != "$(colour "$1" 0 0)" ] ||
        [ "$(colour "$1" $left $top)" = "$(colour "$1" 0 0)" ]; then
        fail "the picture does not start at x = $left:" \
            "$(colour "$1" $((left - 1)) $top) then $(colour "$1" $left $top)"
    fi
}

# Red pixels anywhere on the screen, wherever a window puts the picture.
menu_drawn() {
    import -window root "$work/window.png"
    [ "$(convert "$work/window.png" -fuzz 4% -fill black +opaque red -fill white -opaque red \
        -format '%[fx:round(mean*w*h)]' info:)" -gt 100 ]
}

# True when cell (col, row) of a shot shows one of the sheet's tiles, its
# transparent magenta showing the pale yellow background: the cell is laid
# over every tile of the sheet at once, and one tile must match throughout.
cell_is_tile() {
    local name=$1 col=$2 row=$3 best
    convert "$work/$name-game.png" -crop 36x36+$((col * 36))+$((row * 36)) +repage \
        -write mpr:cell +delete -size "$(identify -format %wx%h "$work/tiles.png")" \
        tile:mpr:cell "$work/cells.png"
    best=$(convert "$work/tiles.png" "$work/cells.png" -compose difference -composite \
        -separate -evaluate-sequence max -threshold 4% \
        -scale "$(identify -format '%[fx:w/36]x%[fx:h/36]' "$work/tiles.png")!" \
        -format '%[fx:minima]' info:)
    [ "$best" = 0 ]
}

# --- an X server, a window manager and the game ---------------------------

display_start ${screen_w}x${screen_h} "$work" || fail "$display_error"

start_game "$data"
asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:detect_leaks=0"

# --- the window and the menu ----------------------------------------------

window_shown() {
    window=$(xdotool search --onlyvisible --class crawlway 2>/dev/null | head -n1) &&
        [ -n "$window" ]
}
within 20 window_shown || fail "no window of class crawlway appeared within 20 s"
# The SDL layer may replace the first window it shows, so it is looked up again.
focused() {
    window_shown || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || xdotool windowfocus "$window"
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}
within 10 focused || fail "the game's window did not get the keyboard focus"
# Once another window has gone, the window manager gives the focus back by
# itself; taking it meanwhile would race the window manager.
focus_returned() {
    window_shown && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}

# The window bears the game's name and its icon, for the taskbar and the
# window switcher. Each is read from the window shown at the time, as the one
# found first may have been replaced meanwhile.
named() {
    window_shown && name=$(xprop -id "$window" WM_NAME 2>&1) &&
        [ "$name" = 'WM_NAME(STRING) = "Crawlway"' ]
}
name=""
within 10 named || fail "the window's name: $name"
if [ "${CRAWLWAY_E2E_SDL:-}" = classic ]; then
    # Classic SDL gives the icon to the X server as a pixmap and its mask.
    icon_with_mask() {
        window_shown && hints=$(xprop -id "$window" WM_HINTS 2>&1) &&
            case $hints in
            *"bitmap id # to use for icon"*"bitmap id # of mask for icon"*) true ;;
            *) false ;;
            esac
    }
    hints=""
    within 10 icon_with_mask || fail "the window has no icon with a mask: $hints"
    echo "window: named \"Crawlway\", with an icon and its mask"
else
    # The icon as window managers read it, one line per pixel: rrggbb, or
    # "none" where it is transparent; first its width and height.
    window_icon() {
        xprop -id "$window" -f _NET_WM_ICON 32x ' $0+\n' _NET_WM_ICON 2>/dev/null |
            sed 's/^[^)]*) //' | tr ',' '\n' | {
            read -r width && read -r height && echo "$((width)) x $((height))"
            while read -r value; do
                if [ $((value >> 24)) -eq 0 ]; then
                    echo none
                else
                    printf '%06x\n' $((value & 0xffffff))
                fi
            done
        }
    }
    # The same of the packaged 32 x 32 icon, drawn from the same grid.
    packaged_icon() {
        echo "32 x 32"
        convert "$(dirname "$0")/../../packaging/icons/crawlway-32.png" -depth 8 rgba:- |
            od -An -v -tx1 -w4 | while read -r r g b a; do
            if [ "$a" = 00 ]; then echo none; else echo "$r$g$b"; fi
        done
    }
    packaged_icon >"$work/icon-packaged.txt"
    packaged_icon_shown() {
        window_shown && window_icon >"$work/icon-window.txt" &&
            cmp -s "$work/icon-window.txt" "$work/icon-packaged.txt"
    }
    within 10 packaged_icon_shown ||
        fail "the window's icon is not the packaged 32 x 32 icon: $(head -n 1 "$work/icon-window.txt")," \
            "$(diff "$work/icon-window.txt" "$work/icon-packaged.txt" | grep -c '^<') lines differ"
    echo "window: named \"Crawlway\", its icon the packaged 32 x 32 one pixel for pixel"
fi

full_screen_window() {
    window_shown &&
        geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | grep Geometry | tr -d ' ') &&
        [ "$geometry" = "Geometry:${screen_w}x${screen_h}" ]
}
geometry=""
within 10 full_screen_window ||
    fail "full screen expected ${screen_w}x${screen_h}, window has ${geometry:-none}"

within 15 menu_shown || fail "no menu within 15 s: $(describe menu)"
full_screen_crisp menu
echo "menu: $(describe menu); full screen, game pixels are exact ${scale}x${scale} blocks"

# To a window and back, with each of the two keys: the game goes on
# drawing, and Alt+Enter does not confirm the menu entry as Enter would.
# sdl12-compat tells the window manager which it is. Classic SDL does not,
# but there where the picture is tells the two apart: a window's starts at
# the screen's top left corner, which full screen leaves black like the
# opposite one.
full_screen_state() {
    window_shown && xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN
}
in_a_window() {
    menu_drawn || return 1
    if [ "${CRAWLWAY_E2E_SDL:-}" = classic ]; then
        [ "$(colour window 0 0)" != "$(colour window $((screen_w - 1)) $((screen_h - 1)))" ]
    else
        ! full_screen_state
    fi
}
full_screen_menu() {
    menu_shown || return 1
    if [ "${CRAWLWAY_E2E_SDL:-}" = classic ]; then
        [ "$(colour menu 0 0)" = "$(colour menu $((screen_w - 1)) $((screen_h - 1)))" ]
    else
        full_screen_state
    fi
}
for toggle in F11 alt+Return; do
    key $toggle
    within 10 in_a_window || fail "no menu in a window after $toggle"
    key $toggle
    within 10 full_screen_menu || fail "no menu after $toggle back to full screen: $(describe menu)"
    full_screen_crisp menu
    echo "$toggle: to a window and back to full screen, the menu still shown"
done

# Another window over the still menu, then gone: the game's window is
# exposed, and shows the menu again although its picture has not changed.
display -title over-the-menu -geometry 200x200 xc:blue >"$work/over.log" 2>&1 &
other_pid=$!
menu_covered() {
    kill -0 "$other_pid" 2>/dev/null || fail "the other window did not open: $(cat "$work/over.log")"
    shot covered
    [ "$(count covered 320x240+0+0 white)" -lt 60000 ]
}
within 10 menu_covered || fail "another window did not cover the menu: $(describe covered)"
kill "$other_pid"
wait "$other_pid" 2>/dev/null || true
other_pid=""
within 10 menu_shown || fail "the menu was not shown again once the window over it closed:" \
    "$(describe menu)"
within 10 focus_returned || fail "the game's window did not get the keyboard focus back"
echo "exposed: another window over the menu, then gone, and the menu is shown again"

# --- play and pause -------------------------------------------------------

# The game's state log (common.sh) says when play and pause are on the
# screen; the screenshots judge what they show. A shot of play, and at once
# Start, so the beetle still crawls in beside the playfield (it does for
# about 5 s of play), right of x = 288.
await_state menu 30 || fail "the game logged no menu: $(cat "$work/state.log")"
key Return
await_state 'play level 1' 30 || fail "the menu did not give way to play: $(tail -n 1 "$work/state.log")"
grab before
key p
cut before
playing() {
    [ "$(count before 320x240+0+0 white)" -lt 20000 ] &&
        [ "$(count before $start_entry red)" -eq 0 ]
}
playing || fail "play logged, but the screen does not show it: $(describe before)"
await_state 'paused level 1' 30 || fail "Start did not pause: $(tail -n 1 "$work/state.log")"

# True when shot $1 shows the pause picture over the play seen before.
pause_area=60x30+130+105
convert "$work/before-game.png" -crop $pause_area +repage \
    \( "$data/Pause.bmp" -transparent 'rgb(255,0,255)' \) -composite "$work/pause-expected.png"
pause_shown() {
    convert "$work/$1-game.png" -crop $pause_area +repage "$work/$1-pause.png"
    [ "$(compare -metric AE -fuzz 4% "$work/pause-expected.png" "$work/$1-pause.png" null: 2>&1 ||
        true)" = 0 ]
}
paused() {
    shot paused
    pause_shown paused
}
within 10 paused || true
convert "$work/before-game.png" -crop $pause_area +repage "$work/pause-before.png"
changed=$(compare -metric AE -fuzz 4% "$work/pause-before.png" "$work/paused-pause.png" null: 2>&1 ||
    true)
wrong=$(compare -metric AE -fuzz 4% "$work/pause-expected.png" "$work/paused-pause.png" null: 2>&1 ||
    true)
if [ "$changed" = 0 ] || [ "$wrong" != 0 ]; then
    fail "pause picture: $changed pixels of its area changed, $wrong differ from Pause.bmp"
fi

echo "playing: $(describe before)"
convert "$data/Tiles.bmp" -fill 'rgb(255,255,192)' -opaque 'rgb(255,0,255)' "$work/tiles.png"
for cell in 0,0 7,0 0,5 7,5; do
    cell_is_tile before "${cell%,*}" "${cell#*,}" ||
        fail "playfield cell ($cell) is not a tile of Tiles.bmp"
done
echo "playing: the corner cells are tiles of the sheet"

# Everything else stays, but for the cursor's cell (column 4, row 3), which
# is animated, and the beetle: its column while it crawls in, and on a busy
# machine, where it may have reached the field between the two shots, the
# two places of its 8 x 8 picture there, 128 pixels at most.
mask=(-fill black -draw "rectangle 130,105 189,134" -draw "rectangle 144,108 179,143"
    -draw "rectangle 288,0 319,239")
convert "$work/before-game.png" "${mask[@]}" "$work/before-rest.png"
convert "$work/paused-game.png" "${mask[@]}" "$work/paused-rest.png"
rest=$(compare -metric AE "$work/before-rest.png" "$work/paused-rest.png" null: 2>&1 || true)
if [ "$rest" != 0 ]; then
    read -r w h x y < <(convert "$work/before-rest.png" "$work/paused-rest.png" \
        -compose difference -composite -threshold 0 -trim \
        -format '%w %h %[fx:page.x] %[fx:page.y]' info:)
    if [ "$rest" -gt 128 ] || [ $((x + w)) -gt 288 ] || [ $((y + h)) -gt 216 ]; then
        fail "pausing changed $rest game pixels outside the pause picture, within ${w}x$h+$x+$y"
    fi
    echo "paused: the beetle moved in the field between the shots ($rest pixels within ${w}x$h+$x+$y)"
fi
echo "paused: Pause.bmp drawn at (130, 105), nothing else changed"

# --- another window takes the focus -----------------------------------------

resumed() {
    shot resumed
    ! pause_shown resumed
}
# The player turns to another program while the beetle crawls, then comes
# back: the game has paused, and stays paused until Start. Unsteered, the
# beetle may lose the level first on a busy machine; then a new game is
# started for the check.
for attempt in 1 2 3; do
    key p
    await_state 'play level 1' 30 || fail "Start did not resume play: $(tail -n 1 "$work/state.log")"
    display -title elsewhere -geometry 200x200 xc:blue >"$work/other.log" 2>&1 &
    other_pid=$!
    focus_elsewhere() {
        kill -0 "$other_pid" 2>/dev/null || fail "the other window did not open: $(cat "$work/other.log")"
        [ "$(xdotool getwindowfocus 2>/dev/null)" != "$window" ]
    }
    within 30 focus_elsewhere || fail "another window did not take the focus from the game"
    await_state 'paused level 1|wait level 1 (won|lost)' 30 ||
        fail "losing the focus did not pause the game: $(tail -n 1 "$work/state.log")"
    # Back at once: the game reads the focus going and coming back in that order.
    kill "$other_pid"
    wait "$other_pid" 2>/dev/null || true
    other_pid=""
    within 30 focus_returned || fail "the game's window did not get the keyboard focus back"
    [ "$state" != "paused level 1" ] || break
    [ "$state" != "wait level 1 won" ] ||
        fail "the unsteered beetle won level 1; the test needs it played"
    echo "focus, attempt $attempt: the level ended ($state) before the focus went; a new game"
    await_state menu 30 || fail "no menu after the level was lost: $(tail -n 1 "$work/state.log")"
    key Return
    await_state 'play level 1' 30 || fail "the menu did not give way to play"
    key p
    await_state 'paused level 1' 30 || fail "Start did not pause"
done
[ "$state" = "paused level 1" ] || fail "the level ended before the focus went in each of 3 games"
paused_on_return() {
    shot returned
    pause_shown returned
}
within 10 paused_on_return ||
    fail "not paused once the focus came back: losing it did not pause, or its return resumed"
# It must stay paused. The game draws a frame only once it has read every
# event waiting, so a frame drawn after the focus came back has seen that
# return; the cursor, animated in pause too, shows a later frame by its cell.
# A frame in another state would have been logged.
cursor_cell=36x36+144+108
convert "$work/returned-game.png" -crop $cursor_cell +repage "$work/returned-cursor.png"
later_frame() {
    shot still
    convert "$work/still-game.png" -crop $cursor_cell +repage "$work/still-cursor.png"
    [ "$(compare -metric AE "$work/returned-cursor.png" "$work/still-cursor.png" null: 2>&1 ||
        true)" != 0 ]
}
within 10 later_frame || fail "no frame drawn after the focus came back (the cursor did not move on)"
! state_moved || fail "the game left the pause by itself: $(tail -n 1 "$work/state.log")"
pause_shown still || fail "the game resumed by itself once it had the focus again"
key p
await_state 'play level 1' 30 || fail "Start did not resume play after the focus came back"
within 10 resumed || fail "play logged after Start, but the pause picture still shows"
echo "focus: another window took it and the game paused; back, it stayed paused until Start"

# --- quit -----------------------------------------------------------------

# The handheld's quit combination: L, R and Start held together.
# Held in turn and let go in reverse; events again, so no holding time.
xdotool keydown q w Return
xdotool keyup Return w q

for _ in $(seq $((300 * scale_time))); do
    alive || break
    sleep 0.1
done
alive && fail "the game still runs 30 s after the quit combination"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the game exited with status $status: $(cat "$work/game.log")"
if xdotool search --class crawlway >/dev/null 2>&1; then
    fail "the game's window is still there after it exited"
fi
echo "quit: exit status 0 and the window is gone"

# --- a start that fails ---------------------------------------------------

# Started where its files are not, the game says which one and exits with 1.
status=0
(cd "$work" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS="$asan_options" "$game") \
    >"$work/failed.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a failed start exited with status $status: $(cat "$work/failed.log")"
grep -q '^Crawlway: cannot load arial.ttf: ' "$work/failed.log" ||
    fail "a failed start did not name the font: $(cat "$work/failed.log")"
echo "failed start (no data files): exit status 1, the font named"
