#!/usr/bin/env bash
# Builds obsgrid and converts the bundled sample report into sample-output/:
# the grid file, the station file, the month as a NetCDF time series, the
# stations' own observations, a map-ready raster and the stations as
# GeoJSON points. Then it lists what it wrote and what opens each file, and
# draws one day of the raster with the stations where Debian's python3 has
# matplotlib and netCDF4. Needs only CMake, Ninja and a C++20 compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A build folder already configured keeps its generator (Ninja or make).
generator=()
[ -f "$root/build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$root/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target obsgrid
mkdir -p "$root/sample-output"
cd "$root/sample-output"
# stationLocations.vtk is written into the working directory, beside the grid file.
../build/obsgrid --netcdf sample-month.nc --station-netcdf sample-stations.nc \
    --raster sample-raster.nc --month 2026-07 --station-geojson sample-stations.geojson \
    ../data/sample-report.txt sample-grid.vtk

echo
echo "Wrote in $(pwd):"
echo "  sample-grid.vtk          the month on the 12 x 10 grid: ParaView, VisIt, VTK"
echo "  stationLocations.vtk     the 19 stations as points: ParaView, VTK"
echo "  sample-month.nc          the grid as a CF NetCDF time series: xarray, CDO, NCO, ParaView"
echo "  sample-stations.nc       the stations' own observations: xarray, netCDF4, ncdump"
echo "  sample-raster.nc         the month on a longitude/latitude raster: QGIS, GDAL, xarray, CDO"
echo "  sample-stations.geojson  the stations with their statistics: QGIS, ogrinfo, any web map"

picture=sample-day.png
if /usr/bin/python3 -c "import matplotlib, netCDF4" 2>/dev/null; then
    /usr/bin/python3 ../tools/preview.py sample-raster.nc --day 14 --field AirTemp \
        --stations sample-stations.geojson -o "$picture" >/dev/null
    echo "  $picture           day 14's air temperature on the raster, with the stations"
else
    echo "To draw a day as a picture: apt-get install python3-matplotlib python3-netcdf4,"
    echo "then run this script again."
fi
