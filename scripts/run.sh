#!/usr/bin/env bash
# Builds the programs and the sample content kit, then runs the most complete
# programs on it: zorf lists and unpacks DREKO.RFF into files and a script and
# rebuilds the archive from them; v2drek converts the kit's engine map; the
# engine renders every sample map from its player start into build/run/shots
# (files only: no window waits for a key); then the game itself
# runs the first level of the kit: in a window when a display answers,
# without waiting for a key in the terminal (Esc opens the menu, whose QUIT
# ends the game; closing the window quits),
# otherwise headless with the virtual clock, playing the walk-through of E1M1
# the kit's demo was recorded from to its statistics screen and writing its
# pictures, a contact sheet of them and a state-hash log into build/run/game.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
kit=build/default/content/out
bin=../default/bin
out=build/run
rm -rf "$out" && mkdir -p "$out"
cp "$kit"/DREKO.RFF "$kit"/DREKO.INI "$kit"/tables.dat "$kit"/*.ART "$kit"/*.DAT "$kit"/USERMAP.* "$out"/
cp "$kit"/rff/BOXROOM.vxl "$out"/ENGINE.MAP
cd "$out"
"$bin"/zorf DREKO -x
"$bin"/zorf DREKO -r
cat DREKO.RFS
mv DREKO.RFF ORIGINAL.RFF
"$bin"/zorf DREKO @DREKO
cmp DREKO.RFF ORIGINAL.RFF && echo "DREKO.RFF rebuilt from its script: identical"
"$bin"/v2drek ENGINE.MAP
cd ../..
build/default/content/render_maps --no-window "$kit" "$out"/shots

game=build/run/game
rm -rf "$game" && mkdir -p "$game/shots"
# Every file of the kit (archives, tiles, tables, movie, settings) and its CD.
find "$kit" -maxdepth 1 -type f -exec cp {} "$game"/ \;
cp -r "$kit"/CD "$game"/
dreko="$PWD/build/default/bin/dreko"
sheet="$PWD/build/default/content/contact_sheet"
walk="$PWD/content/walkthrough.txt"
cd "$game"
# True when a display named answers; the ones named that do not go into
# unanswered.  A DISPLAY left from a session that has gone (a forwarded one
# that dropped) is no display: the game could not open its window there.
# Without xdpyinfo DISPLAY is trusted, and the game itself says when its
# window cannot open.
unanswered=()
display_answers() {
  if [ -n "${DISPLAY:-}" ]; then
    if ! command -v xdpyinfo > /dev/null || timeout 10 xdpyinfo > /dev/null 2>&1; then return 0; fi
    unanswered+=("$DISPLAY")
  fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [ "${socket#/}" != "$socket" ] || socket=${XDG_RUNTIME_DIR:-}/$socket
    if [ -S "$socket" ]; then return 0; fi
    unanswered+=("$WAYLAND_DISPLAY")
  fi
  return 1
}
if display_answers; then
  echo "Playing E1M1 in a window, its music from the virtual CD: Esc opens the menu."
  # The game's keys come from its window.  Its input away from the terminal,
  # the start-up notice goes on without waiting for a key typed there (a game
  # started by hand from a terminal waits for one); Ctrl+C there still ends it.
  DREKO_CDDIR=CD "$dreko" -map E1M1 < /dev/null
else
  case ${#unanswered[@]} in
    1) echo "The display ${unanswered[0]} does not answer: running headless instead of in a window." ;;
    2) echo "The displays ${unanswered[0]} and ${unanswered[1]} do not answer: running headless instead of in a window." ;;
  esac
  # The walk-through of E1M1 the kit's demo was recorded from, played from
  # its input script to the statistics screen (shown once the demo's last
  # tick has run): a picture every 300 ticks and one of that screen, then
  # all of them on one sheet.  A key on the statistics screen goes on to the
  # next level, where the run stops.
  level_end=$(( ($(stat -c %s DREKO000.DEM) - 411) / 22 - 1 ))
  shots=$(seq -s, 0 300 $((level_end - 1))),$level_end
  DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=$((level_end + 30)) DREKO_SHOTS=$shots DREKO_SHOTDIR=shots \
    DREKO_INPUT="$walk" DREKO_HASHLOG=hash.log "$dreko" -map E1M1 -nocd
  "$sheet" contact.png shots/tick*.png
  echo "Headless run done: the walk-through of E1M1, $level_end ticks to the statistics screen."
  echo "  pictures:      $PWD/shots"
  echo "  contact sheet: $PWD/contact.png"
  echo "  state hashes:  $PWD/hash.log"
fi
