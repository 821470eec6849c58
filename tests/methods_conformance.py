#!/usr/bin/python3
"""Checks obsgrid's estimation methods against independent computations.

    /usr/bin/python3 tests/methods_conformance.py OBSGRID SAMPLE_REPORT

--trend: the NetCDF values bit for bit against the independent conversion's
line in latitude and weighting (the VTK file and the cross-validation are
checked bit for bit by independent_conversion.py). --method kriging, with
and without the trend: the grid NetCDF file's and the raster's values and
standard errors against numpy's solution of the kriging system, given the
file's variogram, to 1e-5 relative; the variogram's weighted sum of squares
against a fine search over the range with scipy's nnls; and the degenerate
months: one or two valid stations, all values equal, a day without a valid
station, and values whose variogram overflows.
"""

import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, report  # noqa: E402
import independent_conversion as ref  # noqa: E402

try:
    import netCDF4
    import numpy as np
    import independent_kriging as kr
except ImportError as missing:
    print(f"FAIL: {missing}: install python3-netcdf4, python3-numpy and python3-scipy")
    sys.exit(1)

# variable: (component, conversion to the variable's units, quantity)
VARIABLES = {name: (k, to_mph or (lambda x: x), ref.COMPONENT_QUANTITY[k])
             for name, k, to_mph in ref.CROSS_VALIDATED}
MONTH = "2026-07"


def run(obsgrid, work, options, report_bytes):
    with open(os.path.join(work, "report.txt"), "wb") as f:
        f.write(report_bytes)
    return subprocess.run([obsgrid] + options + ["report.txt", "grid.vtk"], cwd=work,
                          capture_output=True, timeout=300)


def month_values(data, days, name, trend):
    """[(values in the variable's units, valid stations)] of each day, the
    residuals from the day's line under the trend; and the lines."""
    k, to_units, q = VARIABLES[name]
    sets = ref.used_sets(data, days, True)
    month, lines = [], []
    for j in range(days):
        z = [to_units(ref.station_values(data, s, j)[k]) for s in range(19)]
        stations = sets[j][q]
        line = ref.latitude_line(stations, z) if trend and k in ref.TRENDED else (0.0, 0.0)
        month.append((ref.residuals(line, stations, z) if line != (0.0, 0.0) else z, stations))
        lines.append(line)
    return month, lines


def close(written, expected, scale):
    return np.all(np.abs(written - expected) <= 1e-5 * np.maximum(np.abs(expected), scale))


FITS = {}


def check_variogram(label, ds, name, month, days):
    fit = ds[name + "Variogram"][:]
    check(fit.shape == (days, 3) and np.all(fit == fit[0]), f"{label}: {name}Variogram not one fit")
    nugget, sill, rng = (float(x) for x in fit[0])
    bins, mean_gamma = kr.empirical_variogram(month)
    if len(bins) < 3:
        check(sill == 0 and math.isclose(nugget, mean_gamma, rel_tol=1e-9, abs_tol=1e-300),
              f"{label}: {name} with {len(bins)} bins: {fit[0]}, not the mean {mean_gamma}")
        return nugget, sill, rng
    check(nugget >= 0 and sill >= 0 and (sill == 0 or 15 <= rng <= 5000),
          f"{label}: {name} variogram {fit[0]} out of bounds")
    key = (label.replace(" raster", ""), name)
    if key not in FITS:
        FITS[key] = kr.best_weighted_squares(bins)
    best = FITS[key]
    ours = kr.weighted_squares(bins, nugget, sill, rng)
    weights = sum(n / g ** 2 for _, g, n in bins)
    check(ours <= 1.01 * best + 1e-12 * weights,
          f"{label}: {name} variogram {fit[0]}: weighted squares {ours} against the best {best}")
    return nugget, sill, rng


def check_kriged(label, ds, name, data, days, points_xy, points_lat, shape, inside, trend):
    """The values and standard errors of `name` against numpy's kriging."""
    month, lines = month_values(data, days, name, trend)
    model = check_variogram(label, ds, name, month, days)
    # The soil temperature lies on a depth axis of one level.
    values = ds[name][:].reshape(days, -1)
    errors = ds[name + "StandardError"][:].reshape(days, -1)
    for j, (z, stations) in enumerate(month):
        if not stations:
            check(np.all(values[j] == -9999) and np.all(errors[j] == -9999),
                  f"{label}: {name} day {j} without a station is not the fill value")
            continue
        estimate, error = kr.krige(points_xy, stations, z, *model)
        a, b = lines[j]
        if (a, b) != (0.0, 0.0):
            estimate = (a + b * points_lat) + estimate
        scale = max(abs(z[s]) for s in stations) + 1e-30
        got = values[j][inside]
        got_error = errors[j][inside]
        check(close(got.astype(float), estimate, scale),
              f"{label}: {name} day {j}: largest difference "
              f"{np.max(np.abs(got - estimate))} from numpy's kriging")
        check(close(got_error.astype(float), error, scale),
              f"{label}: {name} day {j}: standard errors differ from numpy's by up to "
              f"{np.max(np.abs(got_error - error))}")
        check(np.all(values[j][~inside] == -9999), f"{label}: {name} outside")


def grid_points():
    lon = np.array([p[2] for p in ref.grid_points()])
    lat = np.array([p[3] for p in ref.grid_points()])
    return np.column_stack(kr.plane(lon, lat)), lat


def raster_points(ds):
    lon, lat = np.meshgrid(ds["lon"][:], ds["lat"][:])
    inside = np.array([ref.inside_state(x, y) for x, y in zip(lon.ravel(), lat.ravel())])
    return (np.column_stack(kr.plane(lon.ravel()[inside], lat.ravel()[inside])),
            lat.ravel()[inside], inside)


def check_kriging(obsgrid, work, label, report_bytes, trend):
    options = ["--method", "kriging"] + (["--trend"] if trend else []) + [
        "--netcdf", "k.nc", "--raster", "r.nc", "--resolution", "0.2", "--month", MONTH,
        "--cross-validate", "cv.csv"]
    result = run(obsgrid, work, options, report_bytes)
    if result.returncode != 0:
        check(False, f"{label}: status {result.returncode}: {result.stderr.decode()}")
        return
    data, days = ref.read_report(report_bytes)
    xy, lat = grid_points()
    with netCDF4.Dataset(os.path.join(work, "k.nc")) as ds:
        ds.set_auto_maskandscale(False)
        check("kriging" in ds.comment and ("--trend" in ds.comment) == trend,
              f"{label}: comment {ds.comment!r}")
        for name in VARIABLES:
            v = ds[name]
            check(v.variogram_model == "exponential", f"{label}: {name} variogram_model")
            check(v.ancillary_variables.split()[1:] == [name + "StandardError", name + "Variogram"],
                  f"{label}: {name} ancillary_variables {v.ancillary_variables!r}")
            se = ds[name + "StandardError"]
            check(se.standard_name == v.standard_name + " standard_error" and se.units == v.units
                  and se._FillValue == -9999, f"{label}: {name}StandardError attributes")
            check(("trend" in v.ncattrs()) == (trend and VARIABLES[name][0] in ref.TRENDED),
                  f"{label}: {name} trend attribute")
            check_kriged(label, ds, name, data, days, xy, lat, (12, 10), np.ones(120, bool), trend)
    with netCDF4.Dataset(os.path.join(work, "r.nc")) as ds:
        ds.set_auto_maskandscale(False)
        xy_r, lat_r, inside = raster_points(ds)
        for name in VARIABLES:
            check_kriged(label + " raster", ds, name, data, days, xy_r, lat_r, None, inside, trend)
    with open(os.path.join(work, "cv.csv")) as f:
        lines = f.read().split("\n")
    check(lines[0] == "station,day,quantity,observed,predicted,error,standard_error",
          f"{label}: CSV header {lines[0]!r}")
    errors = [float(line.split(",")[6]) for line in lines[1:-1]]
    check(errors and all(math.isfinite(e) and e >= 0 for e in errors),
          f"{label}: CSV standard errors")
    check(b"RMS(err/SE)" in result.stdout and b"kriging+trend" in result.stdout,
          f"{label}: summary {result.stdout.decode()!r}")


def check_trend_netcdf(obsgrid, work, label, report_bytes):
    result = run(obsgrid, work, ["--trend", "--netcdf", "t.nc", "--month", MONTH], report_bytes)
    if result.returncode != 0:
        check(False, f"{label} trend: status {result.returncode}: {result.stderr.decode()}")
        return
    data, days = ref.read_report(report_bytes)
    _, fields, wind_mph = ref.interpolate(data, days, True, True)
    with netCDF4.Dataset(os.path.join(work, "t.nc")) as ds:
        ds.set_auto_maskandscale(False)
        for name, (k, _, _) in VARIABLES.items():
            expected = np.array([[[(wind_mph[j][r][c][k] if k < 2 else fields[j][r][c][k])
                                   for c in range(10)] for r in range(12)] for j in range(days)],
                                dtype=np.float32)
            written = ds[name][:].reshape(expected.shape)
            check(np.array_equal(written.view(np.uint32), expected.view(np.uint32)),
                  f"{label} trend: {name} differs from the independent line and weighting")
            check(("trend" in ds[name].ncattrs()) == (k in ref.TRENDED), f"{label}: {name} trend")
            check("variogram_model" not in ds[name].ncattrs(), f"{label}: {name} variogram_model")
        check("--trend" in ds.comment and not any(v.endswith("StandardError") for v in ds.variables),
              f"{label} trend: comment or standard errors")


def check_si(obsgrid, work, report_bytes):
    """Under --units si the standard errors are the US ones scaled, never
    shifted, and the variograms' nugget and partial sill scaled by the
    square, their range as it is."""
    files = {}
    for units in ("us", "si"):
        result = run(obsgrid, work, ["--method", "kriging", "--units", units, "--netcdf",
                                     f"{units}.nc", "--month", MONTH], report_bytes)
        check(result.returncode == 0, f"--units {units}: status {result.returncode}")
        files[units] = netCDF4.Dataset(os.path.join(work, f"{units}.nc"))
    us, si = files["us"], files["si"]
    for name in VARIABLES:
        scale = ref.SI_SCALE[name]
        a, b = (f[name + "StandardError"][:].filled(-9999) for f in (si, us))
        filled = b == -9999
        check(si[name + "StandardError"].units == ref.UNITS["si"][name] and
              np.array_equal(a == -9999, filled) and
              np.allclose(a[~filled], b[~filled] * scale, rtol=1e-6, atol=0),
              f"SI: {name}StandardError")
        a, b = si[name + "Variogram"][:], us[name + "Variogram"][:]
        check(np.allclose(a[:, :2], b[:, :2] * scale * scale, rtol=1e-12, atol=0) and
              np.array_equal(a[:, 2], b[:, 2]), f"SI: {name}Variogram {a[0]} against {b[0]}")
    us.close()
    si.close()


def check_overflow(obsgrid, work):
    """Values whose squared differences overflow: a clear error and -4."""
    lines = ref.clean_report(3).split(b"\n")
    lines[3] = b"1 " + b" ".join(b"1e200" if k == 6 else b"50" for k in range(18))
    for options in (["--method", "kriging"], ["--method", "kriging", "--trend"]):
        result = run(obsgrid, work, options, b"\n".join(lines))
        check(result.returncode == 252 and b"variogram of AirTemp" in result.stderr
              and os.path.getsize(os.path.join(work, "grid.vtk")) == 0,
              f"overflow {options}: status {result.returncode}, {result.stderr.decode()!r}")


def main():
    obsgrid, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(sample, "rb") as f:
        sample_report = f.read()
    cases = [
        ("sample", sample_report),
        ("a generated report", ref.generated_report(1, 31)),
        ("one or two valid air temperatures on days 1 and 2",
         ref.clean_report(4, lambda s, j, k: k == 6 and ((j == 1 and s > 1) or (j == 2 and s > 0)))),
        ("no valid soil temperature on day 2", ref.clean_report(4, lambda s, j, k: j == 2 and k == 14)),
        ("every value equal", b"".join(
            line if not line[:1].isdigit() else (line.split(b" ")[0] + b" " + b" ".join(
                [b"5.0 "] * 18).rstrip() + b"\n")
            for line in ref.clean_report(3).splitlines(keepends=True))),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for label, report_bytes in cases:
            work = os.path.join(tmp, str(len(os.listdir(tmp))))
            os.makedirs(work)
            check_trend_netcdf(obsgrid, work, label, report_bytes)
            for trend in (False, True):
                check_kriging(obsgrid, work, label + (" with the trend" if trend else ""),
                              report_bytes, trend)
        work = os.path.join(tmp, "overflow")
        os.makedirs(work)
        check_overflow(obsgrid, work)
        check_si(obsgrid, work, sample_report)
    return report("methods conformance")


if __name__ == "__main__":
    sys.exit(main())
