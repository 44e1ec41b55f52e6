#!/usr/bin/env bash
# Builds the programs and runs the most complete one on the sample content.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
./build/default/tests/lib_tests --gtest_brief=1
