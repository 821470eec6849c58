"""Shows a month's obsgrid NetCDF grid file in ParaView, in one command.

    xvfb-run -a pvbatch tools/paraview_month.py MONTH.nc [--field AirTemp]
        [--stations stationLocations.vtk | --stations STATIONS.nc]
        (--day K -o DAY.png | --frames DIR)

Opens the file with ParaView's NetCDF CF reader, Spherical Coordinates off,
colours the chosen field (AirTemp, SoilTemp, Humidity, Precipitation,
EastwardWind or NorthwardWind) with a colour bar fitted to the whole month,
and draws the stations as glyphs: from the stationLocations.vtk beside the
file unless --stations names another, or a station NetCDF file written by
--station-netcdf. Then it saves day K (counted from 0) as a picture, or the
month as numbered PNG frames in DIR. Runs under pvpython or pvbatch.
"""

import argparse
import os
import sys

FIELDS = ["AirTemp", "SoilTemp", "Humidity", "Precipitation", "EastwardWind", "NorthwardWind"]


def fail(message):
    print(f"paraview_month: {message}", file=sys.stderr)
    sys.exit(2)


def parse_arguments():
    parser = argparse.ArgumentParser(description="Show a month's obsgrid NetCDF file in ParaView.")
    parser.add_argument("month", help="the NetCDF file written by obsgrid --netcdf")
    parser.add_argument("--field", default="AirTemp", help=f"one of {', '.join(FIELDS)}")
    parser.add_argument("--stations", help="stationLocations.vtk or a --station-netcdf file "
                                           "(default: the stationLocations.vtk beside the file)")
    parser.add_argument("--day", type=int, help="the day to save, counted from 0")
    parser.add_argument("-o", "--output", help="the PNG file for --day")
    parser.add_argument("--frames", help="a folder for the month as numbered PNG frames")
    args = parser.parse_args()
    if args.field not in FIELDS:
        fail(f"unknown field {args.field!r}; choose one of {', '.join(FIELDS)}")
    if (args.day is None) == (args.frames is None) or (args.day is not None) != bool(args.output):
        fail("give either --day K -o DAY.png or --frames DIR")
    if not os.path.isfile(args.month):
        fail(f"no such file: {args.month}")
    return args


def station_positions(path):
    """(lon, lat) of each station, from a legacy VTK point file or a station NetCDF file."""
    with open(path, "rb") as f:
        netcdf = f.read(3) == b"CDF"
    if netcdf:
        from paraview import vtk  # noqa: F401
        from vtkmodules.vtkIONetCDF import vtkNetCDFReader
        reader = vtkNetCDFReader()
        reader.SetFileName(path)
        reader.UpdateMetaData()
        for name in ("lon", "lat"):
            reader.SetVariableArrayStatus(name, 1)
        reader.Update()
        data = reader.GetOutput().GetPointData()
        lon, lat = data.GetArray("lon"), data.GetArray("lat")
        return [(lon.GetValue(i), lat.GetValue(i)) for i in range(lon.GetNumberOfTuples())]
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from preview import read_station_file
    return read_station_file(path)


def station_source(positions):
    """A ParaView source of the stations as points with a vertex each."""
    from paraview.simple import TrivialProducer
    from vtkmodules.vtkCommonCore import vtkPoints
    from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
    points, vertices = vtkPoints(), vtkCellArray()
    for index, (lon, lat) in enumerate(positions):
        points.InsertNextPoint(lon, lat, 0.01)
        vertices.InsertNextCell(1)
        vertices.InsertCellPoint(index)
    polydata = vtkPolyData()
    polydata.SetPoints(points)
    polydata.SetVerts(vertices)
    source = TrivialProducer()
    source.GetClientSideObject().SetOutput(polydata)
    return source


def main():
    args = parse_arguments()
    from paraview.simple import (AnnotateTimeFilter, ColorBy, GetActiveViewOrCreate,
                                 GetAnimationScene,
                                 GetColorTransferFunction, GetScalarBar, Glyph, NetCDFReader,
                                 SaveAnimation, SaveScreenshot, Show)

    reader = NetCDFReader(FileName=[os.path.abspath(args.month)])
    reader.SphericalCoordinates = 0
    # The soil temperature alone lies on the file's depth axis, of one level.
    if args.field == "SoilTemp":
        reader.Dimensions = "(depth, y, x)"
    reader.UpdatePipelineInformation()
    times = list(reader.TimestepValues)
    if not times:
        fail(f"{args.month} has no time steps")
    if args.day is not None and not 0 <= args.day < len(times):
        fail(f"day {args.day} is not in the file: it holds days 0 to {len(times) - 1}")

    view = GetActiveViewOrCreate("RenderView")
    view.ViewSize = [720, 860]
    view.OrientationAxesVisibility = 0
    view.Background = [1, 1, 1]
    view.UseColorPaletteForBackground = 0
    display = Show(reader, view)
    # Drawn as a surface, whichever axes the field lies on (ParaView shows
    # a grid with a depth axis as an outline otherwise).
    display.SetRepresentationType("Surface")
    # The cell bounds in the file make the values cell data.
    ColorBy(display, ("CELLS", args.field))
    lookup = GetColorTransferFunction(args.field)
    lookup.ApplyPreset("Viridis (matplotlib)", True)
    display.RescaleTransferFunctionToDataRangeOverTime()
    display.SetScalarBarVisibility(view, True)
    bar = GetScalarBar(lookup, view)
    bar.Title = args.field
    bar.ComponentTitle = ""
    bar.TitleColor = bar.LabelColor = [0, 0, 0]

    stations = args.stations or os.path.join(os.path.dirname(os.path.abspath(args.month)),
                                             "stationLocations.vtk")
    if os.path.isfile(stations):
        glyphs = Glyph(Input=station_source(station_positions(stations)), GlyphType="Sphere")
        glyphs.ScaleArray = ["POINTS", "No scale array"]
        glyphs.ScaleFactor = 0.12
        glyphs.GlyphMode = "All Points"
        shown = Show(glyphs, view)
        shown.ColorArrayName = ["POINTS", ""]
        shown.AmbientColor = shown.DiffuseColor = [0.85, 0.1, 0.1]
        # Above the field, which lies at its depth for the soil temperature.
        shown.Position = [0, 0, 0.5]

    # The day, counted from 0 as the time steps are.
    day = Show(AnnotateTimeFilter(Input=reader, Format=args.field + ", day {time:.0f}"), view)
    day.Color = [0, 0, 0]
    day.FontSize = 14
    day.WindowLocation = "Upper Center"

    view.InteractionMode = "2D"
    view.ResetCamera()
    view.CameraParallelProjection = 1
    scene = GetAnimationScene()
    scene.UpdateAnimationUsingDataTimeSteps()
    if args.day is not None:
        scene.AnimationTime = times[args.day]
        view.ViewTime = times[args.day]
        SaveScreenshot(args.output, view, ImageResolution=view.ViewSize)
        print(f"wrote {args.output}")
    else:
        os.makedirs(args.frames, exist_ok=True)
        SaveAnimation(os.path.join(args.frames, "day.png"), view, ImageResolution=view.ViewSize,
                      FrameWindow=[0, len(times) - 1])
        print(f"wrote {len(times)} frames to {args.frames}")


if __name__ == "__main__":
    main()
