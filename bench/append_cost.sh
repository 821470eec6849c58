#!/usr/bin/env bash
# What appending a month costs as a record grows: a 0.05 degree raster with
# --append, the time of appending the 2nd month against that of appending
# the 120th (a decade), each the median of several tries from a copy of the
# record as it stood. Appending writes the month's records and a few header
# bytes, so the two should cost the same; a ratio above 1.5 means the file's
# size leaks into the cost.
#   bash bench/append_cost.sh [path/to/obsgrid] [tries]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/obsgrid}")
tries=${2:-11}
work=$(mktemp -d "${TMPDIR:-/tmp}/append-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# 28 day lines, which every month has.
python3 - > report.txt <<'PY'
import random
rng = random.Random(120)
for s in range(19):
    print(f"Station {s}\n-----")
    for day in range(1, 29):
        print(f"{day} " + " ".join(f"{rng.uniform(0, 100):.2f} " for _ in range(18)))
    print("-----")
PY
month() { printf '%04d-%02d' $((2016 + ($1 - 1) / 12)) $((($1 - 1) % 12 + 1)); }
append() { "$binary" --append --raster record.nc --month "$(month "$1")" report.txt grid.vtk 2>/dev/null; }
# The median time in seconds of appending month $1 to record.nc, which is
# put back as it was after each try: its header's bytes and its length (a
# copy of a large file would leave the disk busy with its writing).
timed() {
    local n=$1 times=() size
    size=$(stat -c %s record.nc)
    head -c 65536 record.nc > header.bin
    for _ in $(seq "$tries"); do
        sync
        local start end
        start=$(date +%s.%N)
        append "$n"
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
        dd if=header.bin of=record.nc conv=notrunc status=none
        truncate -s "$size" record.nc
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((tries + 1) / 2))p"
}

append 1
one=$(stat -c %s record.nc)
second=$(timed 2)
for n in $(seq 2 119); do append "$n"; done
size=$(stat -c %s record.nc)
last=$(timed 120)
ratio=$(echo "$last / $second" | bc -l)
printf 'raster at 0.05 degree, 28-day months, median of %d\n' "$tries"
printf 'append the 2nd month:    %.3f s (to a file of %d MB)\n' "$second" $((one / 1000000))
printf 'append the 120th month:  %.3f s (to a file of %d MB)\n' "$last" $((size / 1000000))
printf 'ratio: %.2f (at most 1.5)\n' "$ratio"
[ "$(echo "$ratio <= 1.5" | bc -l)" = 1 ]
