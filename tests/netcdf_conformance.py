#!/usr/bin/python3
"""Reads obsgrid's NetCDF files back with the reference tools: the netCDF C
library's ncdump, netCDF4, xarray (with dask), CDO, NCO and VTK's
vtkNetCDFCFReader.

    /usr/bin/python3 tests/netcdf_conformance.py OBSGRID SAMPLE_REPORT

Every value must be bit-equal to the single-precision value that the
independent Python conversion computes, the dates must decode, the climate
tools must regrid, merge and concatenate the grid file, and the VTK files
must be byte for byte those of a run without the options.
"""

import datetime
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

DAILY = {  # variable: (index in the reference fields, units, standard_name, station counts)
    "AirTemp": (2, "degF", "air_temperature", "AirTempStations"),
    "SoilTemp": (3, "degF", "soil_temperature", "SoilTempStations"),
    "Humidity": (4, "%", "relative_humidity", "HumidityStations"),
    "Precipitation": (5, "in", "lwe_thickness_of_precipitation_amount", "PrecipitationStations"),
    "EastwardWind": (0, "mile/hour", "eastward_wind", "WindStations"),
    "NorthwardWind": (1, "mile/hour", "northward_wind", "WindStations"),
}
# The count variables and the quantity (wind, air, soil, humidity, precipitation) each counts.
COUNTS = {"WindStations": 0, "AirTempStations": 1, "SoilTempStations": 2, "HumidityStations": 3,
          "PrecipitationStations": 4}


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, timeout=60)


def check_ncdump(path, name, days):
    kind = subprocess.run(["ncdump", "-k", path], capture_output=True, text=True)
    check(kind.stdout.strip() in ("classic", "64-bit offset"), f"{name}: ncdump -k says {kind.stdout!r}")
    header = subprocess.run(["ncdump", "-h", path], capture_output=True, text=True)
    check(header.returncode == 0, f"{name}: ncdump -h failed: {header.stderr}")
    for dimension in (rf"time = UNLIMITED ; // \({days} currently\)", r"y = 12 ;", r"x = 10 ;",
                      r"nv4 = 4 ;"):
        check(re.search(dimension, header.stdout), f"{name}: ncdump lacks {dimension}")


def check_values(path, name, report_bytes, month, command, exclude):
    data, days = ref.read_report(report_bytes)
    positions, fields, wind_mph = ref.interpolate(data, days, exclude)
    sets = ref.used_sets(data, days, exclude)
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_maskandscale(False)
        check(ds.Conventions == "CF-1.8", f"{name}: Conventions {ds.Conventions!r}")
        check(ds.title, f"{name}: no title")
        check(re.fullmatch(r"obsgrid \d+\.\d+\.\d+", ds.source), f"{name}: source {ds.source!r}")
        check(ds.history == command, f"{name}: history {ds.history!r}, not {command!r}")
        check(ds.missing_values == ("left out (--exclude-missing)" if exclude else "gridded as read"),
              f"{name}: missing_values {ds.missing_values!r}")
        check({d: len(v) for d, v in ds.dimensions.items()} ==
              {"time": days, "depth": 1, "y": 12, "x": 10, "nv": 2, "nv4": 4}, f"{name}: dimensions")
        check(ds.dimensions["time"].isunlimited(), f"{name}: time is not the record dimension")
        check(ds.comment and "inverse squared distance" in ds.comment and "0.1 degree" in ds.comment,
              f"{name}: comment {ds.comment!r}")
        check("obsgrid" in ds.references, f"{name}: references {ds.references!r}")
        check(not any(v.startswith("station") for v in ds.variables), f"{name}: station variables")

        time = ds["time"]
        check(time.dtype == np.float64 and time.dimensions == ("time",), f"{name}: time type")
        check(list(time[:]) == list(range(days)), f"{name}: time values")
        check(time.units == f"days since {month}-01 00:00:00", f"{name}: time units {time.units!r}")
        check((time.calendar, time.standard_name, time.axis, time.bounds) ==
              ("standard", "time", "T", "time_bnds"), f"{name}: time attributes")
        bounds = ds["time_bnds"]
        check(bounds.dimensions == ("time", "nv") and
              bounds[:].tolist() == [[j, j + 1] for j in range(days)], f"{name}: time_bnds")

        crs = ds["crs"]
        check((crs.grid_mapping_name, float(crs.semi_major_axis), float(crs.inverse_flattening)) ==
              ("latitude_longitude", 6378137.0, 298.257223563), f"{name}: crs")
        depth = ds["depth"]
        check((depth[:].tolist(), depth.units, depth.positive, depth.standard_name) ==
              ([0.1016], "m", "down", "depth") and depth.dimensions == ("depth",), f"{name}: depth")
        corners = ref.cell_corners(positions)
        for var, column in (("lon_bnds", 0), ("lat_bnds", 1)):
            v = ds[var]
            check(v.dimensions == ("y", "x", "nv4"), f"{name}: {var} dimensions")
            expected = [[[ref.f32(corner[column]) for corner in corners[r][c]] for c in range(10)]
                        for r in range(12)]
            check(np.array_equal(bits(v[:]), bits(expected)), f"{name}: {var} values")
        check_cells(name, ds["lon"][:], ds["lat"][:], ds["lon_bnds"][:], ds["lat_bnds"][:])

        for var, column, units, standard in (("lon", 0, "degrees_east", "longitude"),
                                             ("lat", 1, "degrees_north", "latitude")):
            v = ds[var]
            check(v.dtype == np.float32 and v.dimensions == ("y", "x"), f"{name}: {var} type")
            check((v.units, v.standard_name, v.bounds) == (units, standard, var + "_bnds"),
                  f"{name}: {var} attributes")
            expected = [[positions[r][c][column] for c in range(10)] for r in range(12)]
            check(np.array_equal(bits(v[:]), bits(expected)), f"{name}: {var} values")

        for var, (q, units, standard, counts) in DAILY.items():
            v = ds[var]
            # The soil temperature alone lies on the depth axis, of one level.
            layout = ("time", "depth", "y", "x") if var == "SoilTemp" else ("time", "y", "x")
            check(v.dtype == np.float32 and v.dimensions == layout, f"{name}: {var} type")
            coordinates = "lon lat"
            methods = "time: sum" if var == "Precipitation" else "time: mean"
            check((v.units, v.standard_name, v.coordinates, v.cell_methods, v.grid_mapping) ==
                  (units, standard, coordinates, methods, "crs"), f"{name}: {var} attributes")
            check(v.ancillary_variables == counts, f"{name}: {var} names no {counts}")
            fill = v.getncattr("_FillValue")
            check(fill.dtype == np.float32 and fill == -9999, f"{name}: {var} _FillValue {fill!r}")
            check(v.long_name, f"{name}: {var} has no long_name")
            source = wind_mph if q < 2 else fields
            expected = [[[source[j][r][c][q] for c in range(10)] for r in range(12)]
                        for j in range(days)]
            written = bits(v[:].reshape(days, 12, 10)) if days else np.zeros((0, 12, 10), np.uint32)
            check(np.array_equal(written, bits(expected).reshape(days, 12, 10)),
                  f"{name}: {var} values are not bit-equal")

        for var, q in COUNTS.items():
            v = ds[var]
            check(v.dtype == np.int32 and v.dimensions == ("time",), f"{name}: {var} type")
            check(v.standard_name == "number_of_observations", f"{name}: {var} standard_name")
            check(list(v[:]) == [len(sets[j][q]) for j in range(days)], f"{name}: {var} values")
    return days, fields


def inside(xs, ys, x, y):
    return all((xs[(k + 1) % 4] - xs[k]) * (y - ys[k]) - (ys[(k + 1) % 4] - ys[k]) * (x - xs[k]) > 0
               for k in range(4))


def check_cells(name, lon, lat, lon_bounds, lat_bounds):
    """The cells run counter-clockwise, share their corners with their
    neighbours, and hold their grid points, except where the outline's width
    jumps from one row to the next (rows 1, 9 and 10): there the corners, each
    the mean of four points of rows of very different widths, skew the cells
    so that 20 points lie just outside their own cell."""
    outside = set()
    for r in range(12):
        for c in range(10):
            xs, ys = lon_bounds[r][c], lat_bounds[r][c]
            area = sum(xs[k] * ys[(k + 1) % 4] - xs[(k + 1) % 4] * ys[k] for k in range(4)) / 2
            check(area > 0, f"{name}: cell {r} {c} is not counter-clockwise")
            if c + 1 < 10:
                check((xs[1], ys[1], xs[2], ys[2]) == (lon_bounds[r][c + 1][0], lat_bounds[r][c + 1][0],
                                                       lon_bounds[r][c + 1][3], lat_bounds[r][c + 1][3]),
                      f"{name}: cells {r} {c} and {r} {c + 1} do not share their edge")
            if r + 1 < 12:
                check((xs[3], ys[3], xs[2], ys[2]) == (lon_bounds[r + 1][c][0], lat_bounds[r + 1][c][0],
                                                       lon_bounds[r + 1][c][1], lat_bounds[r + 1][c][1]),
                      f"{name}: cells {r} {c} and {r + 1} {c} do not share their edge")
            if not inside(xs, ys, lon[r][c], lat[r][c]):
                outside.add((r, c))
    skewed = {(1, c) for c in range(10)} | {(9, c) for c in range(4)} | {(10, c) for c in range(6)}
    check(outside == skewed, f"{name}: points outside their cells: {sorted(outside)}")


def check_station_file(path, name, report_bytes, month):
    data, days = ref.read_report(report_bytes)
    expected = ref.station_observations(data, days)
    with netCDF4.Dataset(path) as ds:
        ds.set_auto_maskandscale(False)
        check((ds.Conventions, ds.featureType) == ("CF-1.8", "timeSeries"),
              f"{name}: station file conventions")
        check({d: len(v) for d, v in ds.dimensions.items()} ==
              {"time": days, "depth": 1, "station": 19, "name_strlen": 2, "nv": 2},
              f"{name}: station file dimensions")
        ids = ds["station_id"]
        check(ids.cf_role == "timeseries_id", f"{name}: station_id cf_role")
        # With _Encoding, netCDF4 reads the characters as one text per station.
        check(ids._Encoding == "utf-8" and ids[:].tolist() == [str(s) for s in range(19)],
              f"{name}: station ids {ids[:].tolist()}")
        check(list(ds["lon"][:]) == [s[0] for s in ref.STATIONS] and
              list(ds["lat"][:]) == [s[1] for s in ref.STATIONS], f"{name}: station positions")
        check(ds["time_bnds"][:].tolist() == [[j, j + 1] for j in range(days)],
              f"{name}: station file time_bnds")
        check(ds["time"].units == f"days since {month}-01 00:00:00", f"{name}: station file time")
        for var, values in expected.items():
            v = ds[var]
            layout = ("time", "depth", "station") if var == "SoilTemp" else ("time", "station")
            check(v.dimensions == layout and v.dtype == np.float32, f"{name}: station {var} type")
            check(v.getncattr("_FillValue") == -9999, f"{name}: station {var} fill")
            if var in DAILY:
                check((v.units, v.standard_name) == DAILY[var][1:3], f"{name}: station {var} units")
            check(np.array_equal(bits(v[:].reshape(days, 19)), bits(values)),
                  f"{name}: station {var} values")
        check(ds["WindFromDirection"].standard_name == "wind_from_direction",
              f"{name}: WindFromDirection standard_name")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", xr.SerializationWarning)
        with xr.open_dataset(path) as ds:
            check(ds.attrs["featureType"] == "timeSeries", f"{name}: xarray featureType")
            # Text, not bytes: xarray decodes a char variable with _Encoding to str.
            check([type(i) for i in ds.station_id.values.tolist()] == [str] * 19 and
                  ds.station_id.values.tolist() == [str(s) for s in range(19)],
                  f"{name}: xarray station ids {ds.station_id.values!r}")
            check(ds.AirTemp.dims == ("time", "station"), f"{name}: xarray station dims")


def cdo(*args):
    return subprocess.run(["cdo", "-s"] + list(args), capture_output=True, text=True, timeout=120)


def check_climate_tools(work, july, august, july_days, august_days):
    """CDO regrids, merges and describes the grid file; NCO concatenates two
    months; xarray opens two months as one."""
    grid = os.path.join(work, "state.txt")
    with open(grid, "w") as f:
        f.write("gridtype = lonlat\nxsize = 20\nysize = 28\nxfirst = -91.4\nxinc = 0.2\n"
                "yfirst = 37.1\nyinc = 0.2\n")
    info = cdo("sinfon", july)
    check(info.returncode == 0 and "curvilinear" in info.stdout,
          f"cdo sinfon: {info.stdout}{info.stderr}")
    check("cellbounds" in info.stdout, "cdo sinfon finds no cell bounds")
    original = cdo("output", "-fldmean", "-selname,AirTemp", "-seltimestep,1", july)
    for method in ("remapcon", "remapbil"):
        out = os.path.join(work, method + ".nc")
        result = cdo(f"{method},{grid}", july, out)
        check(result.returncode == 0, f"cdo {method} on the whole file: {result.stderr}")
        if result.returncode == 0:
            mean = cdo("output", "-fldmean", "-selname,AirTemp", "-seltimestep,1", out)
            a, b = float(original.stdout.split()[0]), float(mean.stdout.split()[0])
            check(abs(a - b) < 0.5, f"cdo {method}: state mean {b} far from the grid's {a}")
    mean = os.path.join(work, "timmean.nc")
    result = cdo("timmean", july, mean)
    check(result.returncode == 0, f"cdo timmean: {result.stderr}")
    if result.returncode == 0:
        with netCDF4.Dataset(mean) as ds:
            check(ds["time_bnds"][:].tolist() == [[0, july_days]],
                  f"cdo timmean's time bounds {ds['time_bnds'][:].tolist()}")
    merged = os.path.join(work, "merged.nc")
    result = cdo("mergetime", july, august, merged)
    check(result.returncode == 0, f"cdo mergetime: {result.stderr}")
    steps = cdo("ntime", merged)
    check(steps.stdout.split()[:1] == [str(july_days + august_days)],
          f"cdo mergetime gives {steps.stdout} steps")
    joined = os.path.join(work, "joined.nc")
    result = subprocess.run(["ncrcat", "-O", july, august, joined], capture_output=True, text=True)
    check(result.returncode == 0, f"ncrcat: {result.stderr}")
    if result.returncode == 0:
        with netCDF4.Dataset(joined) as ds:
            check(list(ds["time"][:]) == list(range(july_days + august_days)),
                  f"ncrcat time axis {list(ds['time'][:])}")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with xr.open_mfdataset([july, august]) as ds:
            check(ds.sizes["time"] == july_days + august_days, "open_mfdataset time")
            check(ds.lat.dims == ("y", "x") and ds.lon.dims == ("y", "x"),
                  f"open_mfdataset copies the coordinates along time: {ds.lat.dims}")
            check(not [v for v in ds.variables if "station" in ds[v].dims],
                  "open_mfdataset: a variable along station")


def check_xarray(path, name, month, days):
    # Dates before 1678 decode to cftime objects rather than numpy's datetime64.
    year, number = map(int, month.split("-"))
    last = datetime.date(year, number, 1) + datetime.timedelta(days=days - 1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", xr.SerializationWarning)
        with xr.open_dataset(path) as ds:
            dates = [str(t)[:10] for t in ds.time.values]
            check(dates[0] == f"{month}-01", f"{name}: xarray's first day is {dates[0]}")
            check(dates[-1] == last.isoformat(), f"{name}: xarray's last day is {dates[-1]}")
            check(ds.AirTemp.dims == ("time", "y", "x"), f"{name}: xarray dims {ds.AirTemp.dims}")


def check_vtk(path, name, days, fields):
    try:
        import vtk
        from vtk.util.numpy_support import vtk_to_numpy
        vtk.vtkNetCDFCFReader
    except (ImportError, AttributeError):
        check(False, "VTK's Python module is missing: install python3-vtk9")
        return
    vtk.vtkObject.GlobalWarningDisplayOff()
    warnings.simplefilter("ignore", DeprecationWarning)
    reader = vtk.vtkNetCDFCFReader()
    reader.SetFileName(path)
    reader.SphericalCoordinatesOff()
    reader.UpdateInformation()
    info = reader.GetOutputInformation(0)
    steps = vtk.vtkStreamingDemandDrivenPipeline.TIME_STEPS()
    check(info.Has(steps) and info.Length(steps) == days, f"{name}: VTK sees no {days} time steps")
    last = days - 1
    reader.UpdateTimeStep(float(last))
    grid = reader.GetOutput()
    # With cell bounds in the file, VTK builds the 12 x 10 cells from them
    # (13 x 11 corner points) and holds the values as cell data.
    check(grid.IsA("vtkStructuredGrid"), f"{name}: VTK made a {grid.GetClassName()}")
    check(grid.GetNumberOfCells() == 120 and grid.GetDimensions() == (11, 13, 1),
          f"{name}: {grid.GetNumberOfCells()} cells, dimensions {grid.GetDimensions()}")
    data = grid.GetCellData()
    arrays = {data.GetArrayName(i) for i in range(data.GetNumberOfArrays())}
    check(set(DAILY) - {"SoilTemp"} <= arrays, f"{name}: VTK's cell arrays are {sorted(arrays)}")
    if "AirTemp" in arrays:
        air = vtk_to_numpy(data.GetArray("AirTemp"))
        expected = [fields[last][r][c][2] for r in range(12) for c in range(10)]
        check(np.array_equal(bits(air), bits(expected)), f"{name}: VTK's AirTemp on the last day")
    # The soil temperature lies on its depth axis: ParaView shows it with the
    # dimensions (depth, y, x) chosen, on the same cells, 4 inches down.
    reader.SetDimensions("(depth, y, x)")
    reader.UpdateInformation()
    reader.UpdateTimeStep(float(last))
    grid = reader.GetOutput()
    bounds = grid.GetBounds()
    check(grid.GetNumberOfCells() == 120 and bounds[4] == bounds[5] == 0.1016,
          f"{name}: VTK's soil temperature grid: {grid.GetNumberOfCells()} cells, bounds {bounds}")
    soil = grid.GetCellData().GetArray("SoilTemp")
    expected = [fields[last][r][c][3] for r in range(12) for c in range(10)]
    check(soil is not None and np.array_equal(bits(vtk_to_numpy(soil)), bits(expected)),
          f"{name}: VTK's SoilTemp on the last day")


def vtk_time_steps(path):
    import vtk
    vtk.vtkObject.GlobalWarningDisplayOff()
    reader = vtk.vtkNetCDFCFReader()
    reader.SetFileName(path)
    reader.UpdateInformation()
    info = reader.GetOutputInformation(0)
    steps = vtk.vtkStreamingDemandDrivenPipeline.TIME_STEPS()
    return [info.Get(steps, k) for k in range(info.Length(steps))] if info.Has(steps) else []


def check_one_epoch(obsgrid, work):
    """Months written with one --epoch count their days from it, in every file,
    and VTK's reader (ParaView's) sees them as one series of distinct days."""
    os.makedirs(work)
    epoch = datetime.date(2025, 12, 25)
    lines = {"2026-07": 30, "2026-08": 31, "1582-10": 21}
    for month, count in lines.items():
        with open(os.path.join(work, month + ".txt"), "wb") as f:
            f.write(ref.clean_report(count))
        result = run([obsgrid, "--netcdf", month + "-grid.nc", "--station-netcdf",
                      month + "-station.nc", "--raster", month + "-raster.nc", "--resolution", "0.2",
                      "--month", month, "--epoch", "2025-12-25", month + ".txt", month + ".vtk"], work)
        check(result.returncode == 0, f"--epoch {month}: {result.stderr}")
    for kind in ("grid", "station", "raster"):
        series = []
        for month, count in lines.items():
            path = os.path.join(work, f"{month}-{kind}.nc")
            year, number = map(int, month.split("-"))
            # Python's dates are Gregorian throughout: October 1582 is counted by hand.
            if month == "1582-10":
                first = (datetime.date(1582, 10, 1) - epoch).days + 10
                days = [first + j for j in range(count)]
            else:
                first = (datetime.date(year, number, 1) - epoch).days
                days = [first + j for j in range(count)]
            with netCDF4.Dataset(path) as ds:
                check(ds["time"].units == "days since 2025-12-25 00:00:00",
                      f"{path}: time units {ds['time'].units}")
                check(ds["time"][:].tolist() == days, f"{path}: times {ds['time'][:].tolist()}")
                check(ds["time_bnds"][:].tolist() == [[d, d + 1] for d in days],
                      f"{path}: time bounds")
            if month != "1582-10":
                series.append(vtk_time_steps(path))
        steps = [t for s in series for t in s]
        check(len(steps) == 61 and len(set(steps)) == 61 and steps == sorted(steps),
              f"{kind}: VTK's time steps of July and August are {steps}")


def short_month_warning(report_bytes, month):
    """The warning for a report with fewer day lines than its month has days."""
    year, number = map(int, month.split("-"))
    following = datetime.date(year + number // 12, number % 12 + 1, 1)
    days = (following - datetime.date(year, number, 1)).days
    lines = ref.read_report(report_bytes)[1]
    if lines >= days:
        return b""
    return (f"Warning:  {month} has {days} days, the report {lines} day lines; "
            f"the time series ends on {month}-{lines:02d}\n").encode()


def main():
    obsgrid, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(sample, "rb") as f:
        cases = [("sample", f.read(), "2026-07")]
    cases += [("generated 31 days", ref.generated_report(11, 31), "2024-12"),
              ("generated 1 day", ref.generated_report(12, 1), "0001-01"),
              ("no station has soil temperature on day 2",
               ref.clean_report(4, lambda s, j, k: j == 2 and k == 14), "2026-03")]
    cases = [(name + suffix, report, month, options) for name, report, month in cases
             for suffix, options in (("", []), (", left out", ["--exclude-missing"]))]
    with tempfile.TemporaryDirectory() as tmp:
        for name, report_bytes, month, options in cases:
            plain, work = (os.path.join(tmp, name.replace(" ", "-") + suffix) for suffix in ("-plain", ""))
            for folder in (plain, work):
                os.makedirs(folder)
                with open(os.path.join(folder, "report.txt"), "wb") as f:
                    f.write(report_bytes)
            args = [obsgrid] + options + ["--netcdf", "month.nc", "--station-netcdf",
                                          "stations.nc", "--month", month, "report.txt",
                                          "grid.vtk"]
            result = run(args, work)
            check(result.returncode == 0, f"{name}: status {result.returncode}: {result.stderr!r}")
            without = run([obsgrid] + options + ["report.txt", "grid.vtk"], plain)
            check(result.stdout == without.stdout == b"", f"{name}: standard output")
            # The month's warning comes after the report's, before the grid's of each day.
            plain_lines = without.stderr.splitlines(keepends=True)
            of_days = [line for line in plain_lines if line.startswith(b"Warning:  day ")]
            of_report = [line for line in plain_lines if line not in of_days]
            expected = b"".join(of_report) + short_month_warning(report_bytes, month) + b"".join(of_days)
            check(result.stderr == expected,
                  f"{name}: messages differ from a plain run's: {result.stderr!r}")
            for file in ("grid.vtk", "stationLocations.vtk"):
                with open(os.path.join(work, file), "rb") as a, open(os.path.join(plain, file), "rb") as b:
                    check(a.read() == b.read(), f"{name}: {file} differs from a run without options")
            path = os.path.join(work, "month.nc")
            if not os.path.exists(path):
                check(False, f"{name}: no NetCDF file")
                continue
            days, fields = check_values(path, name, report_bytes, month, " ".join(args),
                                        bool(options))
            check_ncdump(path, name, days)
            check_xarray(path, name, month, days)
            check_vtk(path, name, days, fields)
            check_station_file(os.path.join(work, "stations.nc"), name, report_bytes, month)
        two = os.path.join(tmp, "two-months")
        os.makedirs(two)
        with open(os.path.join(two, "report.txt"), "wb") as f:
            f.write(ref.clean_report(31))
        for month in ("2026-07", "2026-08"):
            result = run([obsgrid, "--netcdf", month + ".nc", "--month", month, "report.txt",
                          month + ".vtk"], two)
            check(result.returncode == 0, f"{month}: {result.stderr}")
        check_climate_tools(two, os.path.join(two, "2026-07.nc"), os.path.join(two, "2026-08.nc"),
                            31, 31)
        check_one_epoch(obsgrid, os.path.join(tmp, "one-epoch"))
    return report("netcdf conformance")


if __name__ == "__main__":
    sys.exit(main())
