#!/usr/bin/env bash
# Times the methods as whole processes on the sample report, in turn, pair
# by pair: the 12 x 10 grid with --method kriging --trend against the plain
# conversion, and the raster at 0.01 degree with --method kriging against
# the weighting; the medians of the pairs' ratios and each run's peak memory.
#   bash bench/methods_speed.sh [path/to/obsgrid] [grid pairs] [raster pairs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/obsgrid}")
grid_pairs=${2:-200}
raster_pairs=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/data/sample-report.txt" "$work/report.txt"
cd "$work"
c++ -O2 -std=c++20 -o time_in_turn "$root/bench/time_in_turn.cpp"

plain="exec $binary report.txt g.vtk 2>/dev/null"
kriged="exec $binary --method kriging --trend report.txt k.vtk"
idw_raster="exec $binary --raster r.nc --resolution 0.01 --month 2026-07 report.txt g.vtk 2>/dev/null"
kriged_raster="exec $binary --method kriging --raster k.nc --resolution 0.01 --month 2026-07 report.txt k.vtk"

./time_in_turn 10 "$plain" "$kriged" > /dev/null  # warm-up
./time_in_turn "$grid_pairs" "$plain" "$kriged" > grid_times
./time_in_turn "$raster_pairs" "$idw_raster" "$kriged_raster" > raster_times

rss() {  # peak resident set of one run, in KiB
    /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1
}
python3 - "$(rss "$plain")" "$(rss "$kriged")" "$(rss "$idw_raster")" "$(rss "$kriged_raster")" <<'PY'
import sys
from statistics import median
rss = sys.argv[1:]
for label, path, names, memory in (
        ("12 x 10 grid", "grid_times", ("plain", "--method kriging --trend"), rss[:2]),
        ("raster at 0.01 degree", "raster_times", ("idw", "--method kriging"), rss[2:])):
    rows = [tuple(map(int, line.split())) for line in open(path)]
    a, b = (median(r[k] for r in rows) / 1000 for k in range(2))
    ratio = median(r[1] / r[0] for r in rows)
    print(f"{label}, {len(rows)} pairs: {names[0]} {a:.2f} ms, {names[1]} {b:.2f} ms; "
          f"ratio {ratio:.2f} (median of pairs); peak memory {memory[0]} / {memory[1]} KiB")
PY
