#!/usr/bin/env bash
# Every fuzz target for 20 s on its kept corpus, in a clang build of its own beside the
# build under test (BUILD_DIR/fuzz). Usage: bash fuzz_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BAU=$1
QUELLEN=$2
exec bash "$QUELLEN/tools/fuzz.sh" "$BAU/fuzz" "${OSTRA_FUZZ_SEKUNDEN:-20}"
