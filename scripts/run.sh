#!/usr/bin/env bash
# Builds the programs and runs the most complete one on sample content: packs
# a folder into an archive with zorf, then unpacks it into a rebuild script.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
out=build/run
rm -rf "$out" && mkdir -p "$out/sample"
cp docs/*.md "$out/sample/"
for f in "$out"/sample/*.md; do mv "$f" "$out/sample/$(basename "$f" .md | cut -c1-8).TXT"; done
cd "$out"
../default/tools/zorf SAMPLE -a sample/*.TXT
../default/tools/zorf SAMPLE -r
cat SAMPLE.RFS
