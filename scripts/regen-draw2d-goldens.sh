#!/bin/sh
# Writes the 2-D layer's golden pictures anew from the current build
# (preset default).  Look at every picture in tests/world/draw2d/golden before
# committing it.
set -e
cd "$(dirname "$0")/.."
cmake --build --preset default -j4 --target world_tests
DREKO_REGENERATE_GOLDENS=1 build/default/tests/world_tests --gtest_filter='Map2dTest.*Golden*'
git status --short tests/world/draw2d/golden
