#!/usr/bin/env bash
# Builds the programs and the sample content kit, then runs the most complete
# programs on it: zorf lists and unpacks DREKO.RFF into files and a script and
# rebuilds the archive from them; v2drek converts the kit's engine map; the
# engine renders every sample map from its player start into build/run/shots
# (and into a window when SDL2 and a display are there).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
kit=build/default/content/out
bin=../default/tools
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
