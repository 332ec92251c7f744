#!/usr/bin/env bash
# The main job: installs what is needed, builds orvitane-host and the
# plug-in (Release), and runs the tour in demo/tour.fmcalc, first as plain
# results, then as JSON lines.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/release"

bash "$ROOT/scripts/setup.sh"
CC=gcc CXX=g++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target orvitane-host Orvitane

HOST="$BUILD/orvitane-host"
echo
echo "== $HOST --sim demo/tour.fmcalc"
"$HOST" --sim "$ROOT/demo/tour.fmcalc"
echo
echo "== $HOST --sim --json demo/tour.fmcalc"
"$HOST" --sim --json "$ROOT/demo/tour.fmcalc"
