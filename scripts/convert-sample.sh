#!/usr/bin/env bash
# Builds obsgrid and converts the bundled sample report into sample-output/:
# the grid file, the station file, the month as a NetCDF time series, the
# stations' own observations, and a map-ready raster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target obsgrid
mkdir -p "$root/sample-output"
cd "$root/sample-output"
# stationLocations.vtk is written into the working directory, beside the grid file.
../build/obsgrid --netcdf sample-month.nc --station-netcdf sample-stations.nc \
    --raster sample-raster.nc --month 2026-07 ../data/sample-report.txt sample-grid.vtk
echo "Wrote sample-grid.vtk, stationLocations.vtk, sample-month.nc, sample-stations.nc and"
echo "sample-raster.nc in $(pwd)"
