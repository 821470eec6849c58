#!/usr/bin/python3
"""Runs tools/preview.py on the sample's grid and NetCDF files and on bad arguments.

    /usr/bin/python3 tests/preview_test.py OBSGRID SAMPLE_REPORT PREVIEW_SCRIPT
"""

import os
import struct
import subprocess
import sys
import tempfile

from checks import check, report


def preview(script, *args):
    return subprocess.run([sys.executable, script, *args], capture_output=True, text=True,
                          timeout=120)


def main():
    obsgrid, sample, script = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([obsgrid, "--netcdf", "month.nc", "--raster", "raster.nc", "--resolution",
                        "0.1", "--month", "2026-07", "--station-geojson", "stations.geojson",
                        sample, "grid.vtk"], cwd=tmp, check=True)
        subprocess.run([obsgrid, "--method", "kriging", "--netcdf", "kriged.nc", "--month",
                        "2026-07", sample, "kriged.vtk"], cwd=tmp, check=True)
        grid = os.path.join(tmp, "grid.vtk")
        netcdf = os.path.join(tmp, "month.nc")
        raster = os.path.join(tmp, "raster.nc")
        kriged = os.path.join(tmp, "kriged.nc")
        for source, field in ((grid, "Humidity"), (netcdf, "Humidity"), (netcdf, "WindSpeed"),
                              (netcdf, "SoilTemp"), (raster, "AirTemp"), (raster, "WindSpeed"),
                              (raster, "SoilTemp"), (kriged, "AirTempStandardError")):
            picture = os.path.join(tmp, f"day-{field}-{os.path.basename(source)}.png")
            result = preview(script, source, "--day", "29", "--field", field, "-o", picture)
            check(result.returncode == 0, f"preview of {source} failed: {result.stderr}")
            check_picture(picture)
        # The stations from the GeoJSON, with no stationLocations.vtk beside the raster.
        os.remove(os.path.join(tmp, "stationLocations.vtk"))
        picture = os.path.join(tmp, "day-with-geojson.png")
        result = preview(script, raster, "--stations", os.path.join(tmp, "stations.geojson"),
                         "-o", picture)
        check(result.returncode == 0, f"preview with the GeoJSON failed: {result.stderr}")
        check_picture(picture)

        with open(os.path.join(tmp, "bad.geojson"), "w") as f:
            f.write('{"type": "Feature"}')
        bad = [
            ([os.path.join(tmp, "missing.vtk"), "-o", picture], "no such grid file"),
            ([grid, "--day", "31", "-o", picture], "day 31 is not in the file"),
            ([netcdf, "--day", "31", "-o", picture], "day 31 is not in the file"),
            ([grid, "--day", "-1", "-o", picture], "day -1 is not in the file"),
            ([grid, "--field", "Pressure", "-o", picture], "unknown field"),
            ([grid, "--field", "AirTempStandardError", "-o", picture], "not in a VTK file"),
            ([netcdf, "--field", "AirTempStandardError", "-o", picture],
             "only --method kriging writes standard errors"),
            ([sample, "-o", picture], "not an obsgrid grid file"),
            ([grid], "required"),
            ([grid, "--stations", os.path.join(tmp, "none.geojson"), "-o", picture],
             "no such station file"),
            ([grid, "--stations", netcdf.replace("month.nc", "bad.geojson"), "-o", picture],
             "not a GeoJSON FeatureCollection"),
        ]
        for args, message in bad:
            result = preview(script, *args)
            check(result.returncode != 0, f"{args}: status 0")
            check(message in result.stderr, f"{args}: {result.stderr!r} lacks {message!r}")
    return report("preview")


def check_picture(picture):
    if not os.path.exists(picture):
        check(False, f"no picture written: {picture}")
        return
    with open(picture, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    width, height = struct.unpack(">II", head[16:24])
    check(400 <= width <= 2000 and 400 <= height <= 2000, f"picture of {width} x {height}")
    check(os.path.getsize(picture) > 20000, f"picture of {os.path.getsize(picture)} bytes")


if __name__ == "__main__":
    sys.exit(main())
