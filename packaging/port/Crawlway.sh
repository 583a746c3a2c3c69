#!/bin/bash
# Crawlway on a handheld firmware that installs ports: started from the
# firmware's ports menu, it takes the firmware's pad mapping from its control
# file, has the firmware's gptokeyb type the game's keys for the pad's
# buttons (crawlway.gptk), runs the game for the handheld's processor
# ($DEVICE_ARCH) in its own folder with the library it brought, writes what
# happens to log.txt there, and hands the handheld back to the menu.
XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
controlfolder=""
for folder in /opt/system/Tools/PortMaster /opt/tools/PortMaster "$XDG_DATA_HOME/PortMaster" \
    /roms/ports/PortMaster; do
    if [ -d "$folder" ]; then
        controlfolder=$folder
        break
    fi
done
if [ ! -f "$controlfolder/control.txt" ]; then
    echo "Crawlway: no PortMaster control file found; install PortMaster first" >&2
    exit 1
fi
# shellcheck disable=SC1091
source "$controlfolder/control.txt"
# Not every firmware has a file of its own here (AmberELEC has none).
# shellcheck disable=SC1090
[ -f "$controlfolder/mod_${CFW_NAME}.txt" ] && source "$controlfolder/mod_${CFW_NAME}.txt"
get_controls

# The game's folder beside this script, wherever the firmware keeps its ports.
GAMEDIR="$(cd "$(dirname "$0")" && pwd)/crawlway"
[ -d "$GAMEDIR" ] || GAMEDIR="/$directory/ports/crawlway"
cd "$GAMEDIR" || exit 1
exec >"$GAMEDIR/log.txt" 2>&1
arch=${DEVICE_ARCH:-aarch64}
echo "Crawlway on ${CFW_NAME:-an unknown firmware}, ${DISPLAY_WIDTH:-?} x ${DISPLAY_HEIGHT:-?}, $arch, from $GAMEDIR"
if [ ! -x "./crawlway.$arch" ]; then
    echo "Crawlway: this port has no game for $arch"
    pm_finish
    exit 1
fi

# The game's library goes first; SDL 2 and the C library are the firmware's.
export LD_LIBRARY_PATH="$GAMEDIR/libs.$arch${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
# Nothing is written outside this folder: whatever would go to a home folder
# goes here.
export HOME="$GAMEDIR" XDG_CONFIG_HOME="$GAMEDIR" XDG_DATA_HOME="$GAMEDIR"

# gptokeyb reads the pad through the firmware's mapping, types the keys the
# game reads, and ends the game by the firmware's hotkey; it needs the input
# device.
$ESUDO chmod 666 /dev/uinput 2>/dev/null
$GPTOKEYB "crawlway.$arch" -c "./crawlway.gptk" &
if type pm_platform_helper >/dev/null 2>&1; then
    pm_platform_helper "$GAMEDIR/crawlway.$arch"
fi
"./crawlway.$arch"
echo "Crawlway ended with status $?"
pm_finish
