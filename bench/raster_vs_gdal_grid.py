#!/usr/bin/python3
"""Times obsgrid's raster against gdal_grid's inverse distance weighting.

    /usr/bin/python3 bench/raster_vs_gdal_grid.py [OBSGRID] [RESOLUTION] [ROUNDS]

Both grid the 19 stations over the same extent at the same raster size:
gdal_grid -a invdist:power=2:smoothing=0 makes one layer (day 0's air
temperature) per run, obsgrid --raster makes 6 quantities x N days in one
run of the bundled sample report. The two run in turn, ROUNDS times
(default 15); each figure is the median, and the peak memory the largest
resident set of each program. Needs gdal-bin.
"""

import math
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import independent_conversion as ref  # noqa: E402


def timed(args, cwd):
    """Wall time of one run, and the peak memory (KiB) of the program, from a
    fresh measuring process so that earlier runs do not count."""
    measure = ("import resource, subprocess, sys, time\n"
               "t = time.perf_counter()\n"
               "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
               "t = time.perf_counter() - t\n"
               "print(r.returncode, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", measure] + args, cwd=cwd, capture_output=True,
                         text=True, check=True).stdout.split()
    if out[0] != "0":
        sys.exit(f"{args[0]} failed with status {out[0]}")
    return float(out[1]), int(out[2])


def main():
    obsgrid = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "obsgrid"))
    resolution = float(sys.argv[2]) if len(sys.argv) > 2 else 0.01
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    if not shutil.which("gdal_grid"):
        sys.exit("gdal_grid is missing: apt-get install gdal-bin")
    sample = os.path.join(ROOT, "data", "sample-report.txt")
    with open(sample, "rb") as f:
        blocks, days = ref.read_report(f.read())
    west, south, columns, rows = ref.raster_geometry(resolution)
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(sample, os.path.join(work, "report.txt"))
        with open(os.path.join(work, "stations.csv"), "w") as f:
            f.write("x,y,z\n")
            for s, (lon, lat, _) in enumerate(ref.STATIONS):
                f.write(f"{lon!r},{lat!r},{ref.station_values(blocks, s, 0)[2]!r}\n")
        with open(os.path.join(work, "stations.vrt"), "w") as f:
            f.write('<OGRVRTDataSource><OGRVRTLayer name="stations">'
                    "<SrcDataSource>stations.csv</SrcDataSource><GeometryType>wkbPoint</GeometryType>"
                    '<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>'
                    "</OGRVRTLayer></OGRVRTDataSource>")
        gdal = ["gdal_grid", "-q", "-a", "invdist:power=2:smoothing=0", "-txe", repr(west),
                repr(west + columns * resolution), "-tye", repr(south), repr(south + rows * resolution),
                "-outsize", str(columns), str(rows), "-ot", "Float32", "-of", "GTiff", "stations.vrt",
                "gdal.tif"]
        ours = [obsgrid, "--raster", "raster.nc", "--resolution", repr(resolution), "--month",
                "2026-07", "report.txt", "grid.vtk"]
        times = {"obsgrid": [], "gdal_grid": []}
        memory = {"obsgrid": 0, "gdal_grid": 0}
        for _ in range(rounds):
            for name, args in (("obsgrid", ours), ("gdal_grid", gdal)):
                # Each run makes its file anew: freeing the last run's pages
                # (150 MB at 0.01 degree) is not part of making a raster.
                for old in ("raster.nc", "gdal.tif"):
                    if os.path.exists(os.path.join(work, old)):
                        os.remove(os.path.join(work, old))
                subprocess.run(["sync"], check=True)
                seconds, peak = timed(args, work)
                times[name].append(seconds)
                memory[name] = max(memory[name], peak)
        layers = 6 * days
        ours_run = statistics.median(times["obsgrid"])
        gdal_layer = statistics.median(times["gdal_grid"])
        per_layer = ours_run / layers
        print(f"raster {columns} x {rows} cells at {resolution} degree, {rounds} rounds in turn")
        print(f"obsgrid:   {ours_run * 1000:.0f} ms a run of {layers} layers, "
              f"{per_layer * 1000:.2f} ms a layer, peak memory {memory['obsgrid'] / 1024:.1f} MiB")
        print(f"gdal_grid: {gdal_layer * 1000:.0f} ms a run of 1 layer, "
              f"peak memory {memory['gdal_grid'] / 1024:.1f} MiB")
        print(f"ratio of the times a layer: {gdal_layer / per_layer:.0f}")


if __name__ == "__main__":
    main()
