#!/usr/bin/python3
"""Draws one day of an obsgrid grid file, of its NetCDF time series, or of its
raster, as a picture.

    /usr/bin/python3 tools/preview.py GRIDFILE [--day N] [--field NAME]
                                     [--stations FILE] -o PICTURE.png

A VTK grid file is read with VTK's own legacy reader, a NetCDF file (told by
its first bytes) with netCDF4; a raster (--raster) is drawn cell by cell
with the state's outline over it. The chosen field is drawn as a coloured map
over the grid points, the wind as arrows where it blows, and the stations
(from the stationLocations.vtk beside the file, or from --stations, a
station file or the GeoJSON of --station-geojson) as labelled markers. Days
are counted from 0, as the layers and time steps of the files. Needs
Debian's python3-matplotlib, with python3-vtk9 for a grid file and
python3-netcdf4 for a NetCDF file.
"""

import argparse
import os
import sys

SCALARS = ["AirTemp", "SoilTemp", "Humidity", "Precipitation"]
FIELDS = SCALARS + ["WindSpeed"]
# The NetCDF files of --method kriging hold each variable's standard error.
STANDARD_ERRORS = [name + "StandardError" for name in SCALARS + ["EastwardWind", "NorthwardWind"]]
COLUMNS, ROWS = 10, 12
FILL = -9999.0
# The state's outline, drawn over a raster: latitude, western and eastern longitude.
OUTLINE = [(37.0, -89.3, -88.5), (37.5, -89.5, -88.067), (38.0, -90.05, -88.025),
           (38.5, -90.267, -87.683), (39.0, -90.683, -87.583), (39.5, -91.067, -87.533),
           (40.0, -91.467, -87.533), (40.5, -91.367, -87.525), (41.0, -90.933, -87.525),
           (41.5, -91.125, -87.525), (42.0, -90.142, -87.65), (42.508, -90.65, -87.8)]


def fail(message):
    print(f"preview: {message}", file=sys.stderr)
    sys.exit(2)


def parse_arguments():
    parser = argparse.ArgumentParser(description="Draw one day of an obsgrid grid file.")
    parser.add_argument("gridfile")
    parser.add_argument("--day", type=int, default=0, help="day to draw, counted from 0 (default 0)")
    parser.add_argument("--field", default="AirTemp",
                        help=f"what to colour: {', '.join(FIELDS)} (default AirTemp), or in "
                             "a kriged NetCDF file a standard error such as AirTempStandardError")
    parser.add_argument("--stations", help="stationLocations.vtk or the GeoJSON of --station-geojson "
                        "(default: the stationLocations.vtk beside GRIDFILE)")
    parser.add_argument("-o", "--output", required=True, help="the PNG file to write")
    return parser.parse_args()


def is_netcdf(path):
    with open(path, "rb") as f:
        return f.read(4) in (b"CDF\x01", b"CDF\x02")


def import_libraries(netcdf):
    if netcdf:
        try:
            import netCDF4  # noqa: F401
        except ImportError:
            fail("python3-netcdf4 is missing (install it with: apt-get install python3-netcdf4)")
    else:
        try:
            import vtk
            vtk.vtkStructuredGridReader
        except (ImportError, AttributeError):
            fail("python3-vtk9 is missing (install it with: apt-get install python3-vtk9)")
    try:
        import matplotlib
        import matplotlib.pyplot  # noqa: F401
    except ImportError:
        fail("python3-matplotlib is missing (install it with: apt-get install python3-matplotlib)")
    matplotlib.use("Agg")


def read_grid(path):
    import vtk
    messages = vtk.vtkStringOutputWindow()
    vtk.vtkOutputWindow.SetInstance(messages)
    reader = vtk.vtkStructuredGridReader()
    reader.SetFileName(path)
    reader.ReadAllScalarsOn()
    reader.ReadAllVectorsOn()
    reader.Update()
    grid = reader.GetOutput()
    if messages.GetOutput() or grid.GetDimensions()[:2] != (COLUMNS, ROWS):
        fail(f"{path} is not an obsgrid grid file that VTK can read")
    return grid


def read_stations(beside):
    """The station points of the stationLocations.vtk beside a file, if there is one."""
    path = os.path.join(os.path.dirname(os.path.abspath(beside)), "stationLocations.vtk")
    return read_station_file(path) if os.path.isfile(path) else []


def read_station_file(path):
    """(longitude, latitude) of each row after POINTS in a stationLocations.vtk,
    or of each point of a GeoJSON FeatureCollection."""
    with open(path) as f:
        text = f.read()
    if text.lstrip().startswith("{"):
        import json
        try:
            features = json.loads(text)["features"]
            return [tuple(feature["geometry"]["coordinates"][:2]) for feature in features]
        except (ValueError, KeyError, TypeError):
            fail(f"{path} is not a GeoJSON FeatureCollection of points")
    lines = text.split("\n")
    start = next((i for i, line in enumerate(lines) if line.startswith("POINTS ")), None)
    if start is None:
        return []
    count = int(lines[start].split()[1])
    return [tuple(float(v) for v in line.split()[:2]) for line in lines[start + 1:start + 1 + count]]


def layer(grid, day, values):
    """The day's values as ROWS lists of COLUMNS, row 0 in the south."""
    first = day * ROWS * COLUMNS
    return [[values(first + r * COLUMNS + c) for c in range(COLUMNS)] for r in range(ROWS)]


def check_day(day, days):
    if not 0 <= day < days:
        fail(f"day {day} is not in the file: it holds days 0 to {days - 1}" if days
             else "the file holds no days")


def vtk_day(path, day, field):
    """The day's grid points, wind and field, from a VTK grid file."""
    grid = read_grid(path)
    days = grid.GetDimensions()[2]
    check_day(day, days)
    data = grid.GetPointData()
    wind = data.GetArray("WindVector")
    picture = {
        "days": days,
        "x": layer(grid, day, lambda i: grid.GetPoint(i)[0]),
        "y": layer(grid, day, lambda i: grid.GetPoint(i)[1]),
        # The grid file's WindVector keeps its historical form, with the
        # north component mirrored: the arrows show where the wind blows.
        "u": layer(grid, day, lambda i: wind.GetTuple3(i)[0]),
        "v": layer(grid, day, lambda i: -wind.GetTuple3(i)[1]),
        "stations": read_stations(path),
    }
    if field != "WindSpeed":
        values = data.GetArray(field)
        picture["field"] = layer(grid, day, lambda i: values.GetValue(i))
    return picture


def netcdf_day(path, day, field):
    """The day's grid points, wind (miles per hour) and field, from a NetCDF file."""
    import netCDF4
    try:
        ds = netCDF4.Dataset(path)
    except OSError:
        fail(f"{path} is not a NetCDF file that netCDF4 can read")
    with ds:
        if any(name not in ds.variables for name in ["lon", "lat", "EastwardWind"] + SCALARS):
            fail(f"{path} is not an obsgrid NetCDF file")
        days = len(ds.dimensions["time"])
        check_day(day, days)
        # A raster has one-dimensional coordinates: its cells become a mesh.
        raster = ds["lon"].dimensions == ("lon",)
        lon, lat = ds["lon"][:], ds["lat"][:]
        if raster:
            import numpy as np
            lon, lat = np.meshgrid(lon, lat)
        picture = {
            "days": days,
            "raster": raster,
            "x": lon.tolist(),
            "y": lat.tolist(),
            "u": ds["EastwardWind"][day].tolist(),
            "v": ds["NorthwardWind"][day].tolist(),
            "stations": read_stations(path),
        }
        time = ds["time"]
        picture["date"] = str(netCDF4.num2date(time[day], time.units, time.calendar))[:10]
        if field in STANDARD_ERRORS and field not in ds.variables:
            fail(f"{path} has no {field}: only --method kriging writes standard errors")
        if field != "WindSpeed":
            values = ds[field][day]
            # The soil temperature lies on a depth axis of one level.
            picture["field"] = (values[0] if values.ndim == 3 else values).tolist()
            picture["units"] = ds[field].units
        else:
            picture["units"] = ds["EastwardWind"].units
    return picture


def main():
    args = parse_arguments()
    if not os.path.isfile(args.gridfile):
        fail(f"no such grid file: {args.gridfile}")
    if args.field not in FIELDS + STANDARD_ERRORS:
        fail(f"unknown field {args.field!r}; choose one of {', '.join(FIELDS)}, "
             "or in a kriged NetCDF file a standard error such as AirTempStandardError")
    netcdf = is_netcdf(args.gridfile)
    if args.field in STANDARD_ERRORS and not netcdf:
        fail(f"{args.field} is in the NetCDF files of --method kriging, not in a VTK file")
    import_libraries(netcdf)
    import matplotlib.pyplot as plt

    import numpy as np

    picture = (netcdf_day if netcdf else vtk_day)(args.gridfile, args.day, args.field)
    if args.stations:
        if not os.path.isfile(args.stations):
            fail(f"no such station file: {args.stations}")
        picture["stations"] = read_station_file(args.stations)
    x, y, days = picture["x"], picture["y"], picture["days"]
    # Where no station had a valid observation the files hold the fill value.
    u, v = (np.ma.masked_equal(np.asarray(picture[k], dtype=float), FILL) for k in ("u", "v"))
    if args.field == "WindSpeed":
        field = np.ma.sqrt(u * u + v * v)
    else:
        field = np.ma.masked_equal(np.asarray(picture["field"], dtype=float), FILL)
    if field.mask.all():
        fail(f"no station had a valid {args.field} on day {args.day}: the day holds the fill value")

    figure, axes = plt.subplots(figsize=(6.4, 7.6), dpi=100)
    if picture.get("raster"):
        # Every cell as it is, the outline over it, and about 12 arrows across.
        mesh = axes.pcolormesh(x, y, field, shading="nearest", cmap="viridis")
        step = max(1, len(x[0]) // 12)
        thin = (slice(step // 2, None, step), slice(step // 2, None, step))
        x, y, u, v = (np.asarray(a)[thin] for a in (x, y, u, v))
        west = [row[1] for row in OUTLINE] + [row[2] for row in reversed(OUTLINE)]
        north = [row[0] for row in OUTLINE] + [row[0] for row in reversed(OUTLINE)]
        axes.plot(west + west[:1], north + north[:1], color="black", linewidth=0.8)
    else:
        mesh = axes.pcolormesh(x, y, field, shading="gouraud", cmap="viridis")
    axes.quiver(x, y, u, v, color="white", edgecolor="black", linewidth=0.4, width=0.004)
    for index, (lon, lat) in enumerate(picture["stations"]):
        axes.plot(lon, lat, marker="o", markersize=5, color="red", markeredgecolor="black")
        axes.annotate(str(index), (lon, lat), textcoords="offset points", xytext=(4, 4),
                      fontsize=8, color="black")
    colour_bar = figure.colorbar(mesh, ax=axes)
    colour_bar.set_label(f"{args.field} ({picture['units']})" if "units" in picture else args.field)
    axes.set_xlabel("Longitude (degrees)")
    axes.set_ylabel("Latitude (degrees)")
    axes.set_aspect("equal")
    axes.margins(0.04)
    when = f"{picture['date']}, " if "date" in picture else ""
    axes.set_title(f"{args.field}, {when}day {args.day} of {days} ({os.path.basename(args.gridfile)})")
    figure.tight_layout()
    figure.savefig(args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
