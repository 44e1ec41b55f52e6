#!/usr/bin/env bash
# Builds the programs and the sample content kit, then runs the most complete
# programs on it: zorf lists and unpacks DREKO.RFF into files and a script and
# rebuilds the archive from them; v2drek converts the kit's engine map; the
# engine renders every sample map from its player start into build/run/shots
# (and into a window when SDL2 and a display are there); then the game itself
# runs the first level of the kit: in a window when a display is there (Esc
# opens the menu, whose QUIT ends the game; closing the window quits), otherwise headless for 300 ticks with the
# virtual clock, writing screenshots and a state-hash log into build/run/game.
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
build/default/content/render_maps "$kit" "$out"/shots

game=build/run/game
rm -rf "$game" && mkdir -p "$game/shots"
# Every file of the kit (archives, tiles, tables, movie, settings) and its CD.
find "$kit" -maxdepth 1 -type f -exec cp {} "$game"/ \;
cp -r "$kit"/CD "$game"/
dreko="$PWD/build/default/bin/dreko"
cd "$game"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Playing E1M1 in a window, its music from the virtual CD: Esc opens the menu."
  DREKO_CDDIR=CD "$dreko" -map E1M1
else
  DREKO_VIDEO=none DREKO_CLOCK=virtual DREKO_TICKS=300 DREKO_SHOTS=0,100,200,299 DREKO_SHOTDIR=shots \
    DREKO_HASHLOG=hash.log "$dreko" -map E1M1 -nocd
  echo "Headless run done: $(wc -l < hash.log) ticks in $game/hash.log, pictures in $game/shots"
fi
