#!/usr/bin/python3
"""Reads obsgrid's raster (--raster) back with netCDF4, GDAL, CDO, xarray
and, where python3-qgis is installed, QGIS.

    /usr/bin/python3 tests/raster_conformance.py OBSGRID SAMPLE_REPORT

Every value, fill included, must be bit-equal to the independent Python
implementation, at three resolutions (one dividing the extent exactly), with
and without --exclude-missing; GDAL and QGIS must place the raster on the
state with no extra step.
"""

import json
import os
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, report  # noqa: E402
import independent_conversion as ref  # noqa: E402

try:
    import netCDF4
    import numpy as np
    import xarray as xr
except ImportError as missing:
    print(f"FAIL: {missing}: install python3-netcdf4 and python3-xarray")
    sys.exit(1)

NAMES = [name for name, _, _ in ref.CROSS_VALIDATED]


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def check_values(path, name, report_bytes, exclude, resolution):
    data, days = ref.read_report(report_bytes)
    lon, lat, layers = ref.raster(data, days, exclude, resolution)
    sets = ref.used_sets(data, days, exclude)
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_maskandscale(False)
        check(ds.Conventions == "CF-1.8", f"{name}: Conventions")
        check(ds.data_model in ("NETCDF3_CLASSIC", "NETCDF3_64BIT_OFFSET"), f"{name}: {ds.data_model}")
        check({d: len(v) for d, v in ds.dimensions.items()} ==
              {"time": days, "depth": 1, "lat": len(lat), "lon": len(lon), "nv": 2},
              f"{name}: dimensions")
        check(np.array_equal(ds["lon"][:], lon) and np.array_equal(ds["lat"][:], lat),
              f"{name}: cell centres")
        edges = [[ref.raster_geometry(resolution)[0] + i * resolution,
                  ref.raster_geometry(resolution)[0] + (i + 1) * resolution] for i in range(len(lon))]
        check(ds["lon_bnds"][:].tolist() == edges, f"{name}: lon_bnds")
        check(ds["time_bnds"][:].tolist() == [[j, j + 1] for j in range(days)], f"{name}: time_bnds")
        crs = ds["crs"]
        check("WGS 84" in crs.spatial_ref and crs.crs_wkt == crs.spatial_ref, f"{name}: crs")
        for v, variable in enumerate(NAMES):
            var = ds[variable]
            # The soil temperature alone lies on the depth axis, of one level.
            layout = ("time", "depth", "lat", "lon") if variable == "SoilTemp" else ("time", "lat", "lon")
            check(var.dimensions == layout and var.grid_mapping == "crs", f"{name}: {variable} layout")
            check(var.getncattr("_FillValue") == -9999, f"{name}: {variable} fill")
            written = bits(var[:].reshape(days, len(lat), len(lon)))
            expected = bits([layers[j][v] for j in range(days)])
            if not np.array_equal(written, expected):
                wrong = int(np.count_nonzero(written != expected))
                check(False, f"{name}: {variable}: {wrong} values differ")
        counts = ds["AirTempStations"][:].tolist()
        check(counts == [len(sets[j][1]) for j in range(days)], f"{name}: station counts")
    return len(lon), len(lat)


def gdal_json(*args):
    result = subprocess.run(["gdalinfo", "-json"] + list(args), capture_output=True, text=True)
    check(result.returncode == 0, f"gdalinfo {args}: {result.stderr}")
    return json.loads(result.stdout) if result.returncode == 0 else {}


def check_gdal(work, path, columns, rows, resolution):
    west, south, _, _ = ref.raster_geometry(resolution)
    north = south + rows * resolution
    info = gdal_json(f"NETCDF:{path}:AirTemp")
    transform = info.get("geoTransform", [])
    check(len(transform) == 6 and
          all(abs(a - b) < 1e-9 for a, b in zip(transform, [west, resolution, 0, north, 0, -resolution])),
          f"GDAL's geotransform {transform}")
    check("WGS 84" in info.get("coordinateSystem", {}).get("wkt", ""), "GDAL finds no WGS 84")
    check(info.get("size") == [columns, rows], f"GDAL's size {info.get('size')}")
    tiff = os.path.join(work, "day0.tif")
    result = subprocess.run(["gdal_translate", "-q", "-b", "1", f"NETCDF:{path}:AirTemp", tiff],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"gdal_translate: {result.stderr}")
    corners = gdal_json(tiff).get("cornerCoordinates", {})
    expected = {"upperLeft": [west, north], "lowerRight": [west + columns * resolution, south]}
    for corner, (x, y) in expected.items():
        got = corners.get(corner, [None, None])
        check(got[0] is not None and abs(got[0] - x) < 1e-9 and abs(got[1] - y) < 1e-9,
              f"the GeoTIFF's {corner} corner {got}, not {[x, y]}")


def check_cdo_and_xarray(path, columns, rows):
    result = subprocess.run(["cdo", "-s", "griddes", path], capture_output=True, text=True)
    # The first grid is the raster's; the daily counts make a second, of one point.
    first = result.stdout.split("# gridID 2")[0]
    lines = {line.split("=")[0].strip(): line.split("=")[1].strip()
             for line in first.split("\n") if "=" in line}
    check((lines.get("gridtype"), lines.get("xsize"), lines.get("ysize")) ==
          ("lonlat", str(columns), str(rows)), f"cdo griddes: {result.stdout}{result.stderr}")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with xr.open_dataset(path) as ds:
            value = ds.AirTemp.isel(time=0).sel(lat=40.1, lon=-88.2, method="nearest")
            check(np.isfinite(float(value)), f"xarray's AirTemp at 40.1 N 88.2 W is {float(value)}")


def qgis_layer(path):
    """Run in a process of its own, which ends at once: QGIS 3.22 may crash
    while it shuts down. Prints what QGIS makes of the raster."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from qgis.core import QgsApplication, QgsRasterLayer
    application = QgsApplication([], False)
    application.initQgis()
    layer = QgsRasterLayer(f'NETCDF:"{path}":AirTemp', "AirTemp", "gdal")
    extent = layer.extent()
    print(json.dumps({"valid": layer.isValid(), "crs": layer.crs().authid(),
                      "extent": [extent.xMinimum(), extent.yMinimum(), extent.xMaximum(),
                                 extent.yMaximum()]}), flush=True)
    os._exit(0)


def check_qgis(path):
    try:
        import qgis.core  # noqa: F401
    except ImportError:
        print("QGIS: skipped, python3-qgis is not installed")
        return
    result = subprocess.run([sys.executable, __file__, "--qgis-layer", path], capture_output=True,
                            text=True, timeout=120)
    lines = [line for line in result.stdout.split("\n") if line.startswith("{")]
    check(lines, f"QGIS: no answer: {result.stderr[-500:]}")
    if not lines:
        return
    layer = json.loads(lines[-1])
    check(layer["valid"], "QGIS: the raster layer is not valid")
    check(layer["crs"] == "EPSG:4326", f"QGIS: the layer's CRS is {layer['crs']}")
    x0, y0, x1, y1 = layer["extent"]
    check(-91.5 <= x0 and x1 <= -87.4 and 36.9 <= y0 and y1 <= 42.6,
          f"QGIS: the layer's extent {layer['extent']} is not on the state")
    print(f"QGIS: checked, a valid layer in {layer['crs']} over {layer['extent']}")


def main():
    obsgrid, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(sample, "rb") as f:
        sample_report = f.read()
    cases = [("sample", sample_report, 0.05), ("sample", sample_report, 0.1),
             ("generated with flags and gaps", ref.generated_report(31, 31), 0.1),
             ("soil temperature flagged everywhere on day 2",
              ref.clean_report(4, lambda s, j, k: j == 2 and k == 14), 0.05),
             # 0.012 divides the latitude's 5.508 exactly: 459 rows, not one more
             ("two days at a resolution that divides the extent", ref.clean_report(2), 0.012)]
    with tempfile.TemporaryDirectory() as tmp:
        last = None
        for name, report_bytes, resolution in cases:
            for exclude in (False, True):
                label = f"{name} at {resolution}" + (", left out" if exclude else "")
                work = os.path.join(tmp, label.replace(" ", "-").replace(",", ""))
                os.makedirs(work)
                with open(os.path.join(work, "report.txt"), "wb") as f:
                    f.write(report_bytes)
                args = [obsgrid] + (["--exclude-missing"] if exclude else []) + [
                    "--raster", "raster.nc", "--resolution", str(resolution), "--month", "2026-07",
                    "report.txt", "grid.vtk"]
                result = subprocess.run(args, cwd=work, capture_output=True, timeout=120)
                check(result.returncode == 0, f"{label}: status {result.returncode}: {result.stderr!r}")
                path = os.path.join(work, "raster.nc")
                if result.returncode == 0:
                    columns, rows = check_values(path, label, report_bytes, exclude, resolution)
                    last = (work, path, columns, rows, resolution)
        if last:
            check_gdal(*last)
            check_cdo_and_xarray(last[1], last[2], last[3])
            check_qgis(last[1])
    return report("raster conformance")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--qgis-layer"]:
        qgis_layer(sys.argv[2])
    sys.exit(main())
