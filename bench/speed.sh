#!/usr/bin/env bash
# Every speed goal of the README's speed section in one run, each as a
# ratio measured side by side: the plain conversion against one cat process
# (and the floor), the 0.01 degree raster against one cat copying its files,
# and the number writer and scanner in nanoseconds per value. Also prints
# the processor, as the figures differ between processor families.
#   bash bench/speed.sh [path/to/obsgrid] [plain pairs] [raster pairs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/obsgrid}")
plain_pairs=${2:-300}
raster_pairs=${3:-20}

echo "== processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "== the plain conversion against one cat"
bash "$root/bench/process_vs_cat.sh" "$binary" "$plain_pairs"
echo "== the same with AVX-512 and AVX2 hidden, as on an older processor (cat and the floor too)"
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512CD,-AVX512DQ,-AVX512VL,-AVX2,-AVX,-FMA \
    bash "$root/bench/process_vs_cat.sh" "$binary" "$plain_pairs" | grep ratio
echo "== the 0.01 degree raster against one cat"
bash "$root/bench/raster_vs_cat.sh" "$binary" "$raster_pairs" 0.01
echo "== the 0.005 degree raster's peak memory"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/data/sample-report.txt" "$work/report.txt"
(cd "$work" && /usr/bin/time -f "%M KiB" "$binary" --month 2024-07 --raster r.nc \
    --resolution 0.005 report.txt g.vtk 2>&1 >/dev/null | tail -1)
echo "== number writer and scanner, ns per value"
(cd "$root" && cmake --preset bench > /dev/null && cmake --build --preset bench > /dev/null)
"$root/build-bench/bench/obsgrid_bench" --benchmark_filter='Format|Scan|Line' \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /^"(Format|Scan|Read)/ { gsub(/"/, "", $1); printf "%-14s %5.1f ns\n", $1, 1e9 / $7 }' 
