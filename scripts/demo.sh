#!/usr/bin/env bash
# The main job: installs what is needed, builds orvitane-host and the
# plug-in (Release), and runs the tour in demo/tour.fmcalc, first as plain
# results, then as JSON lines.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/release"
# The tour names its files from the repository's top.
cd "$ROOT"

bash "$ROOT/scripts/setup.sh"
CC=gcc CXX=g++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target orvitane-host Orvitane

HOST="$BUILD/orvitane-host"
RECEIPTS="$BUILD/receipts"
rm -rf "$RECEIPTS"
echo
echo "== $HOST --sim --out $RECEIPTS demo/tour.fmcalc"
"$HOST" --sim --out "$RECEIPTS" "$ROOT/demo/tour.fmcalc"
echo
echo "== $HOST --sim --json --out $RECEIPTS/json demo/tour.fmcalc"
"$HOST" --sim --json --out "$RECEIPTS/json" "$ROOT/demo/tour.fmcalc"
echo
echo "== the printed receipts (PNG pictures and text transcripts) are in $RECEIPTS"
ls "$RECEIPTS"
