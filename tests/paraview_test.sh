#!/usr/bin/env bash
# tools/paraview_month.py under ParaView's pvbatch: one day as a picture, the
# month as frames, stations from either station file, and a day out of range.
# ParaView is a large package that the test command does not install: where
# pvbatch is missing the test says so and is skipped.
#   bash tests/paraview_test.sh OBSGRID SAMPLE_REPORT TOOL
set -uo pipefail
obsgrid=$1 sample=$2 tool=$3
if ! command -v pvbatch >/dev/null || ! command -v xvfb-run >/dev/null; then
    echo "paraview: skipped, pvbatch or xvfb-run is missing (Debian packages paraview and xvfb)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Installing python3-vtk9 after paraview takes ParaView's own Python modules away.
echo "import paraview.simple" > probe.py
if ! xvfb-run -a pvbatch probe.py >/dev/null 2>&1; then
    echo "paraview: skipped, pvbatch cannot import paraview.simple (reinstall paraview)"
    exit 77
fi
failures=0
# xvfb-run -a now and then hands pvbatch a display that is not ready yet
# ("bad X server connection"): such a run is tried again, up to twice.
pvbatch_run() {
    local out status
    for attempt in 1 2 3; do
        out=$(xvfb-run -a pvbatch "$@" 2>&1)
        status=$?
        [[ "$out" == *"bad X server connection"* ]] || break
    done
    printf '%s\n' "$out"
    return $status
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
"$obsgrid" --netcdf month.nc --station-netcdf stations.nc --month 2026-07 "$sample" grid.vtk 2>/dev/null \
    || fail "obsgrid failed"
size() { stat -c %s "$1" 2>/dev/null || echo 0; }

pvbatch_run "$tool" month.nc --field Precipitation --day 4 -o day.png >log 2>&1 \
    || fail "the picture of day 4: $(grep -v WARN log | tail -5)"
[ "$(size day.png)" -gt 10000 ] || fail "day.png is missing or nearly empty"
[ "$(head -c 4 day.png | od -An -c | tr -d ' ')" = "211PNG" ] || fail "day.png is not a PNG"

# Every field is drawn as coloured cells, the soil temperature on its depth axis too.
coloured() {  # the share of the picture's pixels that are neither white, grey nor red
    /usr/bin/python3 -c "
import sys, matplotlib.image as m
p = m.imread(sys.argv[1])[..., :3]
r, g, b = p[..., 0], p[..., 1], p[..., 2]
grey = (abs(r - g) < 0.04) & (abs(g - b) < 0.04)
red = (r > 0.5) & (g < 0.3) & (b < 0.3)
print(int(100 * (~grey & ~red).mean()))" "$1"
}
for field in AirTemp SoilTemp; do
    pvbatch_run "$tool" month.nc --field $field --day 4 -o $field.png >log 2>&1 \
        || fail "the picture of $field: $(grep -v WARN log | tail -5)"
    share=$(coloured $field.png)
    [ "${share:-0}" -ge 15 ] || fail "$field.png shows no field: ${share:-?}% coloured pixels"
done
mkdir frames
pvbatch_run "$tool" month.nc --stations stations.nc --frames frames >log 2>&1 \
    || fail "the frames: $(grep -v WARN log | tail -5)"
[ "$(ls frames | grep -c '\.png$')" -eq 31 ] || fail "$(ls frames | wc -l) frames, not 31"

out=$(pvbatch_run "$tool" month.nc --day 31 -o late.png 2>&1)
[ $? -ne 0 ] && [[ "$out" == *"day 31 is not in the file: it holds days 0 to 30"* ]] \
    || fail "a day out of range: $out"

# A record of two months made with --append: every day of either month is drawn.
for m in 2026-07 2026-08; do
    "$obsgrid" --append --netcdf record.nc --month $m "$sample" grid.vtk 2>/dev/null || fail "append $m"
done
for day in 0 29 30 59; do
    pvbatch_run "$tool" record.nc --field AirTemp --day $day -o record-$day.png >log 2>&1 \
        || fail "day $day of the record: $(grep -v WARN log | tail -5)"
    [ "$(size record-$day.png)" -gt 10000 ] || fail "record-$day.png is missing or nearly empty"
done

[ $failures -eq 0 ] && echo "paraview: ok" || echo "paraview: $failures failures"
exit $((failures > 0))
