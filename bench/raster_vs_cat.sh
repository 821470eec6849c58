#!/usr/bin/env bash
# Times the whole obsgrid process writing the 0.01 degree raster of a
# 31-day report (the default method), with the grid and station files,
# against one process that copies the three files obsgrid writes. Both write
# fresh files: each run's outputs are removed before it. The commands run in
# turn, pair by pair, each as `sh -c '...'`; the median of the pairs'
# ratios is the figure to quote, as the machine's speed drifts.
#   bash bench/raster_vs_cat.sh [path/to/obsgrid] [pairs] [resolution]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/obsgrid}")
pairs=${2:-20}
resolution=${3:-0.01}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - > report.txt <<'PY'
import random
rng = random.Random(7)
for s in range(19):
    print(f"Station {s}\n-----")
    for day in range(1, 32):
        print(f"{day} " + " ".join(f"{rng.uniform(0, 100):.2f} " for _ in range(18)))
    print("-----")
PY
ours="rm -f r.nc out.vtk && exec $binary --month 2024-07 --raster r.nc --resolution $resolution report.txt out.vtk"
copy="rm -f copy && exec cat raster.nc grid.vtk stationLocations.vtk > copy"

# The files cat copies are those of the same command.
sh -c "$ours"
mv r.nc raster.nc
mv out.vtk grid.vtk

c++ -O2 -std=c++20 -o time_in_turn "$root/bench/time_in_turn.cpp"
./time_in_turn 3 "$ours" "$copy" > /dev/null  # warm-up
./time_in_turn "$pairs" "$ours" "$copy" > times
cmp -s r.nc raster.nc || { echo "the runs wrote other rasters" >&2; exit 1; }

rss() {  # peak resident set of one run, in KiB
    /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1
}
python3 - "$pairs" "$(stat -c %s raster.nc)" "$resolution" "$(rss "$ours")" "$(rss "$copy")" <<'PY'
import sys
from statistics import median
pairs, size, resolution, rss_ours, rss_copy = sys.argv[1:]
rows = [tuple(map(int, line.split())) for line in open("times")]
ours, copy = (median([r[k] for r in rows]) for k in range(2))
print(f"raster at {resolution} degree: {int(size)} bytes; {pairs} runs of each, in turn")
print(f"obsgrid, whole process:             {ours / 1000:.1f} ms (median)")
print(f"one process copying the three files: {copy / 1000:.1f} ms")
print(f"ratio obsgrid / copy:               {median([o / c for o, c in rows]):.2f} (median of pairs)")
print(f"peak memory (max RSS): obsgrid {rss_ours} KiB, cat {rss_copy} KiB")
PY
