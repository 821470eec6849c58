#!/usr/bin/python3
"""Checks the NetCDF files, the cross-validation and the stations' GeoJSON
of a run with --units si, and what every NetCDF file says of itself.

    /usr/bin/python3 tests/units_conformance.py OBSGRID SAMPLE_REPORT README

Every value must be bit-equal to the independent implementation's report
value or double-precision mean put in SI units before it is narrowed;
UDUNITS-2 must parse every units string; the VTK files must not change;
xarray must put the depth on the soil temperature alone; and each file's
references must name a heading of the README.
"""

import os
import re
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
FILES = ("month.nc", "stations.nc", "raster.nc")


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def values_of(ds, name, shape):
    return bits(ds[name][:].reshape(shape))


def check_units_strings(label, paths):
    """UDUNITS-2 parses every units attribute of every file."""
    seen = set()
    for path in paths:
        with netCDF4.Dataset(path) as ds:
            seen |= {v.units for v in ds.variables.values() if "units" in v.ncattrs()}
    for units in sorted(seen):
        result = subprocess.run(["udunits2", "-H", units, "-W", ""], capture_output=True, text=True)
        check(result.returncode == 0 and not result.stderr,
              f"{label}: UDUNITS-2 does not parse {units!r}: {result.stderr}")
    return seen


def check_si_values(label, work, report_bytes, exclude, resolution):
    data, days = ref.read_report(report_bytes)
    grids = ref.netcdf_variables(data, days, exclude, ref.to_si)
    observations = ref.station_observations(data, days, ref.to_si)
    lon, lat, layers = ref.raster(data, days, exclude, resolution, ref.to_si)
    for file in FILES:
        with netCDF4.Dataset(os.path.join(work, file)) as ds:
            ds.set_auto_maskandscale(False)
            check(ds.units_system == "si", f"{label}: {file}'s units_system {ds.units_system!r}")
            for name in NAMES + (["WindSpeed", "WindFromDirection"] if file == "stations.nc" else []):
                check(ds[name].units == ref.UNITS["si"][name],
                      f"{label}: {file}'s {name} in {ds[name].units}")
            check(ds["Precipitation"].standard_name == "lwe_thickness_of_precipitation_amount",
                  f"{label}: {file}'s precipitation standard_name")
    with netCDF4.Dataset(os.path.join(work, "month.nc")) as ds:
        ds.set_auto_maskandscale(False)
        for name in NAMES:
            check(np.array_equal(values_of(ds, name, (days, 12, 10)), bits(grids[name])),
                  f"{label}: the grid file's {name} is not the converted mean")
    with netCDF4.Dataset(os.path.join(work, "stations.nc")) as ds:
        ds.set_auto_maskandscale(False)
        for name, expected in observations.items():
            check(np.array_equal(values_of(ds, name, (days, 19)), bits(expected)),
                  f"{label}: the station file's {name} is not the converted observation")
    with netCDF4.Dataset(os.path.join(work, "raster.nc")) as ds:
        ds.set_auto_maskandscale(False)
        for v, name in enumerate(NAMES):
            check(np.array_equal(values_of(ds, name, (days, len(lat), len(lon))),
                                 bits([layers[j][v] for j in range(days)])),
                  f"{label}: the raster's {name} is not the converted mean")
    problems, rows = ref.check_cross_validation(os.path.join(work, "cv.csv"), report_bytes,
                                                exclude, ref.to_si)
    for problem in problems:
        check(False, f"{label}: {problem}")
    return rows


def check_summary(label, stdout, rows):
    """The summary names the SI units; its bias is the SI rows' mean error."""
    lines = stdout.decode().split("\n")
    for name in NAMES:
        line = next((line for line in lines if line.startswith(name + " ")), "")
        fields = line.replace("m s-1", "m/s").split()
        errors = [row[5] for row in rows if row[2] == name]
        check(fields[1:3] == [ref.UNITS["si"][name].replace("m s-1", "m/s"), str(len(errors))],
              f"{label}: summary line {line!r}")
        if errors:
            bias = ref.sum_in_order(errors) / len(errors)
            check(float(fields[3]) == float(f"{bias:.5g}"), f"{label}: {name}'s bias {fields[3]}")


def summary_tables(work):
    """The summary's tables, each {quantity: [its numbers, '-' as None]},
    in order: the run's own errors, each method's RMSE, the variograms."""
    with open(os.path.join(work, "summary.txt")) as f:
        text = f.read()
    tables = []
    for block in text.split("\n\n"):
        rows = {}
        for line in block.split("\n"):
            words = line.replace("m s-1", "m/s").split()
            if words[:1] and words[0] in NAMES:
                rows[words[0]] = [None if w == "-" else float(w.rstrip("*%")) for w in words[2:]]
        if rows:
            tables.append(rows)
    return tables


def check_spread_scales(work_us, work_si):
    """A spread scales and never shifts: the SI RMSE of each temperature is
    5/9 of the US one, and the precipitation's 25.4 times, for the run's
    own method and for every method compared; a variogram's nugget and
    partial sill scale by the square, and its range not at all."""
    us, si = summary_tables(work_us), summary_tables(work_si)
    for name, scale in ref.SI_SCALE.items():
        a, b = si[0][name][-4], us[0][name][-4]
        check(abs(a - b * scale) <= 1e-4 * abs(a), f"RMSE of {name}: {a} in SI, {b} in US units")
        for x, y in zip(si[1][name], us[1][name]):
            check((x is None) == (y is None) and (x is None or abs(x - y * scale) <= 1e-4 * abs(x)),
                  f"compared RMSE of {name}: {si[1][name]} in SI, {us[1][name]} in US units")
        for k, (x, y) in enumerate(zip(si[2][name], us[2][name])):
            factor = 1.0 if k % 3 == 2 else scale * scale
            check((x is None) == (y is None) and
                  (x is None or abs(x - y * factor) <= 1e-4 * max(abs(x), 1e-12)),
                  f"variogram of {name}: {si[2][name]} in SI, {us[2][name]} in US units")


def check_depth(label, path):
    """xarray puts the depth on the soil temperature alone; CDO finds its level."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with xr.open_dataset(path) as ds:
            check("depth" in ds.SoilTemp.coords and float(ds.SoilTemp.depth[0]) == 0.1016,
                  f"{label}: {path}: xarray's SoilTemp has no depth")
            spread = [name for name in ds.data_vars if name not in ("SoilTemp", "depth_bnds") and
                      "depth" in ds[name].coords]
            check(not spread, f"{label}: {os.path.basename(path)}: xarray labels {spread} with the depth")
            title = ds.AirTemp.isel(time=0)._title_for_slice()
            check("depth" not in title, f"{label}: xarray titles an AirTemp plot {title!r}")
    result = subprocess.run(["cdo", "-s", "showlevel", "-selname,SoilTemp", path],
                            capture_output=True, text=True)
    check(result.stdout.split() == ["0.1016"], f"{label}: CDO's soil temperature level: "
                                                f"{result.stdout}{result.stderr}")


def readme_headings(readme):
    with open(readme) as f:
        return {line.lstrip("#").strip() for line in f if re.match(r"#+ ", line)}


def check_references(label, path, headings):
    with netCDF4.Dataset(path) as ds:
        references = ds.references
    section = references.split("README of obsgrid: ")[-1]
    check(section in headings, f"{label}: {os.path.basename(path)}'s references name "
                               f"{section!r}, which is no heading of the README")
    return section


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, timeout=120)


def main():
    obsgrid, sample, readme = (os.path.abspath(a) for a in sys.argv[1:4])
    headings = readme_headings(readme)
    with open(sample, "rb") as f:
        sample_report = f.read()
    cases = [("sample", sample_report, []), ("sample, left out", sample_report, ["--exclude-missing"]),
             ("generated with flags and gaps", ref.generated_report(5, 31), [])]
    resolution = 0.1
    with tempfile.TemporaryDirectory() as tmp:
        works = {}
        for name, report_bytes, options in cases:
            for units in ("us", "si"):
                label = f"{name}, {units}"
                work = os.path.join(tmp, re.sub(r"\W+", "-", label))
                os.makedirs(work)
                works[label] = work
                with open(os.path.join(work, "report.txt"), "wb") as f:
                    f.write(report_bytes)
                args = [obsgrid] + options + [
                    "--units", units, "--netcdf", FILES[0], "--station-netcdf", FILES[1],
                    "--raster", FILES[2], "--resolution", str(resolution), "--month", "2026-07",
                    "--cross-validate", "cv.csv", "report.txt", "grid.vtk"]
                result = run(args, work)
                check(result.returncode == 0, f"{label}: status {result.returncode}: {result.stderr!r}")
                if result.returncode != 0:
                    continue
                with open(os.path.join(work, "summary.txt"), "wb") as f:
                    f.write(result.stdout)
                paths = [os.path.join(work, file) for file in FILES]
                seen = check_units_strings(label, paths)
                if units == "si":
                    rows = check_si_values(label, work, report_bytes, bool(options), resolution)
                    check_summary(label, result.stdout, rows)
                    check(not {"degF", "mile/hour", "in"} & seen, f"{label}: US units left: {seen}")
                    for file in ("grid.vtk", "stationLocations.vtk"):
                        with open(os.path.join(work, file), "rb") as a, \
                             open(os.path.join(works[f"{name}, us"], file), "rb") as b:
                            check(a.read() == b.read(), f"{label}: {file} differs from the US run's")
                else:
                    for path in paths:
                        with netCDF4.Dataset(path) as ds:
                            check(ds.units_system == "us", f"{label}: units_system {ds.units_system}")
                if name == "sample":
                    sections = [check_references(label, path, headings) for path in paths]
                    check(sections == ["The month as a time series", "The stations' own observations",
                                       "A map-ready raster"], f"{label}: references {sections}")
                    for path in paths:
                        check_depth(label, path)
        check_spread_scales(works["sample, us"], works["sample, si"])
    return report("units conformance")


if __name__ == "__main__":
    sys.exit(main())
