#!/usr/bin/env bash
# Runs every fuzz target for a while on its kept corpus.
#
#   bash tools/fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
#
# BUILD_DIR (default build/fuzz) is configured and built first with clang from
# tests/fuzz/CMakeLists.txt. Each target runs SECONDS (default 60) on a copy of
# tests/fuzz/korpus/<target>/, as many at a time as there are processors; what a run adds to
# the corpus stays in BUILD_DIR/korpus/<target>/ and is not kept in the tree (copy the
# few inputs worth keeping by hand, after `-merge=1`). A crash, a leak, a time-out or a
# broken property leaves its input in BUILD_DIR/funde/<target>/ and makes the script fail;
# turn every such input into a regular test.
set -euo pipefail

QUELLEN=$(cd "$(dirname "$0")/.." && pwd)
BAU=${1:-$QUELLEN/build/fuzz}
SEKUNDEN=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
ZIELE=("$@")
if [ ${#ZIELE[@]} -eq 0 ]; then
  for d in "$QUELLEN"/tests/fuzz/korpus/*/; do ZIELE+=("$(basename "$d")"); done
fi

CXX=${CXX:-clang++}
if ! command -v "$CXX" >/dev/null; then
  echo "fuzz: $CXX not found; install clang and libclang-rt-14-dev" >&2
  exit 1
fi
if [ ! -f "$BAU/CMakeCache.txt" ]; then
  cmake -S "$QUELLEN/tests/fuzz" -B "$BAU" -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
fi
cmake --build "$BAU" -j"$(nproc)" >/dev/null

# fontconfig keeps a cache that Qt's font set-up leaves to the end of the process; any
# other leak, also of memory allocated through Qt, fails the run.
cat > "$BAU/lsan.supp" <<'SUPP'
leak:libfontconfig
SUPP
export LSAN_OPTIONS="suppressions=$BAU/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export QT_QPA_PLATFORM=offscreen

gleichzeitig=$(nproc)
fehler=0
declare -A laeufe=()

starten() {
  local ziel=$1
  local korpus="$BAU/korpus/$ziel" funde="$BAU/funde/$ziel"
  mkdir -p "$korpus" "$funde"
  cp -n "$QUELLEN/tests/fuzz/korpus/$ziel/"* "$korpus/" 2>/dev/null || true
  "$BAU/fuzz_$ziel" -max_total_time="$SEKUNDEN" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$funde/" "$korpus" >"$BAU/$ziel.log" 2>&1 &
  laeufe[$!]=$ziel
}

auswerten() {
  local pid=$1 rc=$2 ziel=${laeufe[$1]}
  unset "laeufe[$pid]"
  local stand
  stand=$(grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$BAU/$ziel.log" |
          sed 's/^stat:://' | tr '\n' ' ' || true)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $ziel ok, $stand"
  else
    echo "fuzz: $ziel FAILED (exit $rc), input in $BAU/funde/$ziel/, log $BAU/$ziel.log:"
    grep -E 'ERROR|property violated|SUMMARY|Test unit written|^[^ ]*\.cpp:[0-9]+' -A3 "$BAU/$ziel.log" | head -40 || true
    fehler=1
  fi
}

naechstes_ende() {
  local fertig rc=0
  wait -n -p fertig "${!laeufe[@]}" || rc=$?
  auswerten "$fertig" "$rc"
}

for ziel in "${ZIELE[@]}"; do
  if [ ! -x "$BAU/fuzz_$ziel" ]; then
    echo "fuzz: no target fuzz_$ziel in $BAU" >&2
    exit 1
  fi
  while [ ${#laeufe[@]} -ge "$gleichzeitig" ]; do naechstes_ende; done
  starten "$ziel"
done
while [ ${#laeufe[@]} -gt 0 ]; do naechstes_ende; done
exit $fehler
