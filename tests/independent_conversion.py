#!/usr/bin/python3
"""A second, independent implementation of the whole conversion, in Python,
compared byte for byte with what obsgrid writes.

    /usr/bin/python3 tests/independent_conversion.py OBSGRID SAMPLE_REPORT

Python's floats are the same IEEE doubles and its math.sin and math.cos the
same C library functions, so a computation in the same order of operations
must give the same bits. Numbers are formatted from their exact decimal
expansion with the decimal module. Runs on the sample report and on
generated reports with partial lines, blank days, flags and odd numbers.
"""

import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction
from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal, getcontext

getcontext().prec = 1200

STATIONS = [
    (-88.37, 40.05, 213.0), (-88.67, 37.45, 165.0), (-88.95, 38.95, 177.0),
    (-90.83, 39.8, 206.0), (-88.85, 41.85, 265.0), (-90.73, 40.92, 229.0),
    (-90.08, 40.17, 152.0), (-89.52, 40.7, 207.0), (-89.62, 39.68, 177.0),
    (-89.88, 38.52, 133.0), (-89.23, 37.7, 137.0), (-88.1, 38.73, 134.0),
    (-89.67, 42.28, 265.0), (-88.92, 38.13, 130.0), (-88.17, 40.95, 213.0),
    (-89.75, 40.73, 186.0), (-88.37, 41.9, 226.0), (-88.38, 38.38, 136.0),
    (-88.23, 40.08, 219.0),
]
EDGES = [
    (37.0, -89.3, -88.5), (37.5, -89.5, -88.067), (38.0, -90.05, -88.025),
    (38.5, -90.267, -87.683), (39.0, -90.683, -87.583), (39.5, -91.067, -87.533),
    (40.0, -91.467, -87.533), (40.5, -91.367, -87.525), (41.0, -90.933, -87.525),
    (41.5, -91.125, -87.525), (42.0, -90.142, -87.65), (42.508, -90.65, -87.8),
]

NUMBER = re.compile(rb"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+))([eE][+-]?(\d*))?")
DAY = re.compile(rb"[ \t\n\v\f\r]*[+-]?\d+")


def lines_of(data):
    data = data.split(b"\x1a", 1)[0]
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return [l[:-1] if l.endswith(b"\r") else l for l in lines]


class DayLine:
    """The values of one day line (0 where the line gave none), how many it
    gave, and the character right after each value (None at the line's end)."""

    def __init__(self):
        self.values = [0.0] * 18
        self.read = 0
        self.flags = [None] * 18


def convert_day_line(line):
    day = DayLine()
    m = DAY.match(line)
    if not m:
        return day
    pos = m.end()
    for k in range(18):
        m = NUMBER.match(line, pos)
        if not m:
            break
        text = m.group(1) + (m.group(2) if m.group(3) else b"")
        day.values[k] = float(text)
        day.read = k + 1
        pos = m.end()
        if pos == len(line):
            break
        day.flags[k] = line[pos:pos + 1]
        pos += 1  # the flag character
    return day


def read_report(data):
    """The 19 blocks as lists of DayLine, and the day count (the last block's)."""
    lines = iter(lines_of(data))
    blocks = []
    for s in range(19):
        while b"-----" not in next(lines):
            pass
        block = []
        for line in lines:
            if b"-----" in line:
                break
            block.append(convert_day_line(line))
        blocks.append(block)
    return blocks, len(blocks[18])


# The fields each quantity needs, in the order wind, air, soil, humidity, precipitation.
QUANTITY_FIELDS = [(1, 2), (6,), (14,), (7, 8), (10,)]
QUANTITY_NAMES = ["WindVector", "AirTemp", "SoilTemp", "Humidity", "Precipitation"]
# Which quantity each of the six gridded components belongs to.
COMPONENT_QUANTITY = [0, 0, 1, 2, 3, 4]


def valid(blocks, s, j, q):
    """A station's observation of quantity q on day j is valid when its block
    has a day line j, that line gave every field q needs, and none of them is
    flagged M."""
    if j >= len(blocks[s]):
        return False
    line = blocks[s][j]
    return all(k < line.read and line.flags[k] != b"M" for k in QUANTITY_FIELDS[q])


def flagged_count(blocks, days):
    fields = {k for group in QUANTITY_FIELDS for k in group}
    return sum(1 for block in blocks for line in block[:days]
               for k in fields if k < line.read and line.flags[k] == b"M")


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def as_read(name, value):
    """A variable's value in the units the report gives it."""
    return value


def derived(v):
    humidity = (v[7] + v[8]) / 2.0
    a = (v[2] * 3.141592653589793) / 180
    return humidity, (math.sin(a) * (-v[1])) / 69.6, (math.cos(a) * v[1]) / 69.6


def station_values(blocks, s, j):
    """The six components of station s on day j: wind x, wind y, air, soil,
    humidity, precipitation; 0 for a day the block does not have."""
    if j >= len(blocks[s]):
        return [0.0] * 6
    v = blocks[s][j].values
    humidity, wx, wy = derived(v)
    return [wx, wy, v[6], v[14], humidity, v[10]]


def used_sets(blocks, days, exclude):
    """[day][quantity]: the stations gridded, in index order."""
    return [[[s for s in range(19) if not exclude or valid(blocks, s, j, q)] for q in range(5)]
            for j in range(days)]


def weigh(lon, lat, stations, snap):
    """The mean at (lon, lat) of values[s] over `stations`: the first one
    nearer than the snap distance, or the inverse squared distance weighted
    mean with the total and the sum added in station order."""
    d2 = {}
    for s in stations:
        slon, slat, _ = STATIONS[s]
        d2[s] = (slon - lon) * (slon - lon) + (slat - lat) * (slat - lat)
        if d2[s] < snap:
            return lambda values, s=s: values[s]
    weights = [(s, 1.0 / d2[s]) for s in stations]
    total = sum_in_order(w for _, w in weights)

    def mean(values):
        return sum_in_order(w * values[s] for s, w in weights) / total
    return mean


def east_mph(x):
    return x * 69.6


def north_mph(y):
    return -(y * 69.6)


def grid_points():
    for r, (lat, west, east) in enumerate(EDGES):
        step = (east - west) / 9.0
        for c in range(10):
            yield r, c, float(c) * step + west, lat


def latitude_line(stations, z):
    """The day's least-squares line z = a + b lat over `stations`, every sum
    in station order; (0, 0) for fewer than 3 stations or one latitude."""
    n = len(stations)
    if n < 3:
        return 0.0, 0.0
    sum_lat = sum_in_order(STATIONS[s][1] for s in stations)
    sum_z = sum_in_order(z[s] for s in stations)
    mean_lat, mean_z = sum_lat / n, sum_z / n
    s_ll = sum_in_order((STATIONS[s][1] - mean_lat) * (STATIONS[s][1] - mean_lat) for s in stations)
    s_lz = sum_in_order((STATIONS[s][1] - mean_lat) * (z[s] - mean_z) for s in stations)
    if s_ll == 0:
        return 0.0, 0.0
    b = s_lz / s_ll
    return mean_z - b * mean_lat, b


def residuals(line, stations, z):
    a, b = line
    return [z[s] - (a + b * STATIONS[s][1]) if s in stations else z[s] for s in range(19)]


# The components the trend applies to: air and soil temperature.
TRENDED = (2, 3)


def trended_mean(mean, stations, z, lat):
    """Under the trend: the line at the point plus the weighting of the residuals."""
    a, b = line = latitude_line(stations, z)
    return (a + b * lat) + mean(residuals(line, stations, z))


def interpolate(blocks, days, exclude=False, trend=False):
    """The grid points, the single-precision fields[j][r][c] = [wx, wy, air,
    soil, humidity, precip], and the wind in miles per hour, wind_mph[j][r][c]
    = [east, north], from the double-precision means; -9999 where a quantity
    has no station. The trend leaves missing values out."""
    exclude = exclude or trend
    positions = [[None] * 10 for _ in range(12)]
    fields = [[[None] * 10 for _ in range(12)] for _ in range(days)]
    wind_mph = [[[None] * 10 for _ in range(12)] for _ in range(days)]
    sets = used_sets(blocks, days, exclude)
    means = {}
    for r, c, lon, lat in grid_points():
        height = weigh(lon, lat, range(19), 0.01)([0.0] * 19)
        positions[r][c] = (f32(lon), f32(lat), f32(height * 0.001))
        for j in range(days):
            values = [station_values(blocks, s, j) for s in range(19)]
            point = []
            for k in range(6):
                stations = sets[j][COMPONENT_QUANTITY[k]]
                key = (r, c, tuple(stations))
                if key not in means:
                    means[key] = weigh(lon, lat, stations, 0.01) if stations else None
                mean = means[key]
                z = [v[k] for v in values]
                if mean and trend and k in TRENDED:
                    point.append(trended_mean(mean, stations, z, lat))
                else:
                    point.append(mean(z) if mean else None)
            fields[j][r][c] = [f32(x) if x is not None else -9999.0 for x in point]
            wind_mph[j][r][c] = ([f32(east_mph(point[0])), f32(north_mph(point[1]))]
                                 if point[0] is not None else [-9999.0, -9999.0])
    return positions, fields, wind_mph


def cell_corners(positions):
    """corners[r][c] = [(lon, lat)] * 4 of each grid point's cell, counter-
    clockwise from the south-west: each corner the mean of the four points
    around it, the grid first extended by a row and a column on every side
    by p(-1) = 2 p(0) - p(1), in double precision from the points' floats."""
    p = [[None] * 12 for _ in range(14)]
    for r in range(12):
        for c in range(10):
            p[r + 1][c + 1] = positions[r][c][:2]
    for c in range(1, 11):
        p[0][c] = tuple(2 * a - b for a, b in zip(p[1][c], p[2][c]))
        p[13][c] = tuple(2 * a - b for a, b in zip(p[12][c], p[11][c]))
    for r in range(14):
        p[r][0] = tuple(2 * a - b for a, b in zip(p[r][1], p[r][2]))
        p[r][11] = tuple(2 * a - b for a, b in zip(p[r][10], p[r][9]))

    def corner(i, k):
        return tuple((p[i][k][d] + p[i][k + 1][d] + p[i + 1][k][d] + p[i + 1][k + 1][d]) / 4
                     for d in range(2))
    return [[[corner(r, c), corner(r, c + 1), corner(r + 1, c + 1), corner(r + 1, c)]
             for c in range(10)] for r in range(12)]


def raster_geometry(resolution):
    """west, south, columns, rows of the raster over the outline's extent.
    The counts are exact, in rational numbers from the decimal texts of the
    outline and the resolution (a float stands for its shortest text, which
    is what the command line gets), never rounded through floats."""
    west = min(w for _, w, _ in EDGES)
    east = max(e for _, _, e in EDGES)
    south, north = EDGES[0][0], EDGES[-1][0]
    step = Fraction(str(resolution))

    def cover(low, high):
        return math.ceil((Fraction(repr(high)) - Fraction(repr(low))) / step)
    return west, south, cover(west, east), cover(south, north)


def inside_state(x, y):
    """Inside when south <= y <= north and x lies between the edges
    interpolated linearly in latitude between the outline rows around y."""
    if not EDGES[0][0] <= y <= EDGES[-1][0]:
        return False
    r = next((r for r in range(len(EDGES) - 1) if EDGES[r][0] <= y < EDGES[r + 1][0]),
             len(EDGES) - 2)
    (lat0, w0, e0), (lat1, w1, e1) = EDGES[r], EDGES[r + 1]
    t = (y - lat0) / (lat1 - lat0)
    return w0 + t * (w1 - w0) <= x <= e0 + t * (e1 - e0)


def raster(blocks, days, exclude, resolution, convert=as_read):
    """The raster's cell centres and, for each day, the six variables (the
    cross-validation's order) as float32 arrays [row][column], south to
    north: the weighted means without a snap (a centre on a station takes
    its value), -9999 outside the state and where no station is used."""
    import numpy as np
    west, south, columns, rows = raster_geometry(resolution)
    resolution = float(resolution)
    lon = np.array([west + (i + 0.5) * resolution for i in range(columns)])
    lat = np.array([south + (k + 0.5) * resolution for k in range(rows)])
    x, y = np.meshgrid(lon, lat)
    mask = np.array([[inside_state(lon[i], lat[k]) for i in range(columns)] for k in range(rows)])
    d2 = [(slon - x) * (slon - x) + (slat - y) * (slat - y) for slon, slat, _ in STATIONS]
    with np.errstate(divide="ignore"):
        weights = [np.where(d == 0.0, 0.0, 1.0 / d) for d in d2]
    sets = used_sets(blocks, days, exclude)
    layers = []
    for j in range(days):
        values = [station_values(blocks, s, j) for s in range(19)]
        day = []
        for name, k, to_mph in CROSS_VALIDATED:
            stations = sets[j][COMPONENT_QUANTITY[k]]
            if not stations:
                day.append(np.full((rows, columns), -9999.0, dtype=np.float32))
                continue
            total = np.zeros((rows, columns))
            total_sum = np.zeros((rows, columns))
            for s in stations:
                total = total + weights[s]
                total_sum = total_sum + weights[s] * values[s][k]
            with np.errstate(divide="ignore", invalid="ignore"):
                mean = total_sum / total
            for s in reversed(stations):  # the first station a centre lies on wins
                mean = np.where(d2[s] == 0.0, values[s][k], mean)
            if to_mph:
                mean = to_mph(mean)
            mean = convert(name, mean)
            day.append(np.where(mask, mean, -9999.0).astype(np.float32))
        layers.append(day)
    return lon, lat, layers


# The station file's observations: name, the quantity whose fields it needs
# (or the one field it is), and its value from a day line.
STATION_OBSERVATIONS = [
    ("AirTemp", 1, lambda v: v[6]), ("SoilTemp", 2, lambda v: v[14]),
    ("Humidity", 3, lambda v: derived(v)[0]), ("Precipitation", 4, lambda v: v[10]),
    ("EastwardWind", 0, lambda v: east_mph(derived(v)[1])),
    ("NorthwardWind", 0, lambda v: north_mph(derived(v)[2])),
    ("WindSpeed", "field 1", lambda v: v[1]), ("WindFromDirection", "field 2", lambda v: v[2])]


def station_observations(blocks, days, convert=as_read, narrow=True):
    """{name: [day][station]} of single-precision values (doubles unless
    `narrow`, None where not valid), -9999 where the observation is not
    valid."""
    table = {}
    for name, need, value in STATION_OBSERVATIONS:
        rows = []
        for j in range(days):
            row = []
            for s in range(19):
                if isinstance(need, int):
                    ok = valid(blocks, s, j, need)
                else:
                    k = int(need.split()[1])
                    line = blocks[s][j] if j < len(blocks[s]) else None
                    ok = line is not None and k < line.read and line.flags[k] != b"M"
                if not narrow:
                    row.append(value(blocks[s][j].values) if ok else None)
                else:
                    row.append(f32(convert(name, value(blocks[s][j].values))) if ok else -9999.0)
            rows.append(row)
        table[name] = rows
    return table


# The cross-validation's quantities, in their order: name, component, to mph.
CROSS_VALIDATED = [("AirTemp", 2, None), ("SoilTemp", 3, None), ("Humidity", 4, None),
                   ("Precipitation", 5, None), ("EastwardWind", 0, east_mph),
                   ("NorthwardWind", 1, north_mph)]


# The SI units: each variable's value, in the report's units, to its SI
# value, as the formulas read: (degF - 32) * 5/9, mph * 0.44704, in * 25.4.
def fahrenheit_to_celsius(f):
    return (f - 32.0) * (5.0 / 9.0)


SI = {"AirTemp": fahrenheit_to_celsius, "SoilTemp": fahrenheit_to_celsius,
      "Humidity": lambda h: h, "Precipitation": lambda i: i * 25.4,
      "EastwardWind": lambda m: m * 0.44704, "NorthwardWind": lambda m: m * 0.44704,
      "WindSpeed": lambda m: m * 0.44704, "WindFromDirection": lambda d: d}
# A spread (an error, a bias) takes the scale alone.
SI_SCALE = {"AirTemp": 5.0 / 9.0, "SoilTemp": 5.0 / 9.0, "Humidity": 1.0, "Precipitation": 25.4,
            "EastwardWind": 0.44704, "NorthwardWind": 0.44704}
UNITS = {"us": {"AirTemp": "degF", "SoilTemp": "degF", "Humidity": "%", "Precipitation": "in",
                "EastwardWind": "mile/hour", "NorthwardWind": "mile/hour", "WindSpeed": "mile/hour",
                "WindFromDirection": "degree"},
         "si": {"AirTemp": "degC", "SoilTemp": "degC", "Humidity": "%", "Precipitation": "mm",
                "EastwardWind": "m s-1", "NorthwardWind": "m s-1", "WindSpeed": "m s-1",
                "WindFromDirection": "degree"}}


def to_si(name, value):
    return SI[name](value)


def netcdf_variables(blocks, days, exclude=False, convert=as_read):
    """{name: [day][row][column]} of the grid NetCDF file's six variables,
    each converted from its double-precision mean before it is narrowed."""
    sets = used_sets(blocks, days, exclude)
    table = {name: [[[None] * 10 for _ in range(12)] for _ in range(days)]
             for name, _, _ in CROSS_VALIDATED}
    for r, c, lon, lat in grid_points():
        for j in range(days):
            values = [station_values(blocks, s, j) for s in range(19)]
            for name, k, to_mph in CROSS_VALIDATED:
                stations = sets[j][COMPONENT_QUANTITY[k]]
                if not stations:
                    table[name][j][r][c] = -9999.0
                    continue
                mean = weigh(lon, lat, stations, 0.01)([v[k] for v in values])
                table[name][j][r][c] = f32(convert(name, to_mph(mean) if to_mph else mean))
    return table


def station_statistics(blocks, days, rows=None, convert=as_read):
    """Each station's GeoJSON properties: its index, height (the program's
    station table holds 0), day lines, and for each variable the number of
    valid observations and their mean (None where there are none), the
    precipitation's total, and with the cross-validation's rows (already
    converted) the RMSE and bias of its predictions."""
    table = station_observations(blocks, days, lambda name, value: value, narrow=False)
    stations = []
    for s in range(19):
        properties = {"station": s, "height": 0.0, "days": len(blocks[s])}
        for name, _, _ in CROSS_VALIDATED:
            observed = [table[name][j][s] for j in range(days) if table[name][j][s] is not None]
            properties[name + "_valid"] = len(observed)
            total = sum_in_order(observed)
            properties[name + "_mean"] = (convert(name, total / len(observed)) if observed
                                          else None)
            if name == "Precipitation":
                properties[name + "_total"] = convert(name, total) if observed else None
            if rows is not None:
                errors = [row[5] for row in rows if row[0] == s and row[2] == name]
                properties[name + "_rmse"] = (
                    math.sqrt(sum_in_order(e * e for e in errors) / len(errors)) if errors else None)
                properties[name + "_bias"] = sum_in_order(errors) / len(errors) if errors else None
        stations.append(properties)
    return stations


def cross_validate(blocks, days, exclude=False, convert=as_read, trend=False):
    """(station, day, name, observed, predicted, error) for each valid
    observation, predicted at the station from the other stations (and,
    under the trend, the line fitted without it); the observed and
    predicted values converted before their difference."""
    exclude = exclude or trend
    rows = []
    for s, (lon, lat, _) in enumerate(STATIONS):
        for j in range(days):
            values = [station_values(blocks, t, j) for t in range(19)]
            for name, k, to_mph in CROSS_VALIDATED:
                q = COMPONENT_QUANTITY[k]
                if not valid(blocks, s, j, q):
                    continue
                others = [t for t in range(19) if t != s and (not exclude or valid(blocks, t, j, q))]
                if not others:
                    continue
                mean = weigh(lon, lat, others, 0.01)
                z = [v[k] for v in values]
                predicted = (trended_mean(mean, others, z, lat) if trend and k in TRENDED
                             else mean(z))
                observed = values[s][k]
                if to_mph:
                    predicted, observed = to_mph(predicted), to_mph(observed)
                predicted, observed = convert(name, predicted), convert(name, observed)
                rows.append((s, j, name, observed, predicted, predicted - observed))
    return rows


def sum_in_order(values):
    total = 0.0
    for v in values:
        total += v
    return total


def g6(x):
    if x == 0:
        return "0"
    d = Decimal(abs(x))
    d17 = d.quantize(Decimal(1).scaleb(d.adjusted() - 16), rounding=ROUND_HALF_EVEN)
    d6 = d17.quantize(Decimal(1).scaleb(d17.adjusted() - 5), rounding=ROUND_HALF_UP)
    e = d6.adjusted()
    digits = str(d6.scaleb(5 - e).to_integral_value())
    if -4 <= e <= 5:
        text = digits[: e + 1] + "." + digits[e + 1:] if e >= 0 else "0." + "0" * (-e - 1) + digits
        text = text.rstrip("0").rstrip(".") if "." in text else text
    else:
        mantissa = (digits[0] + "." + digits[1:]).rstrip("0").rstrip(".")
        text = f"{mantissa}e{'-' if e < 0 else '+'}{abs(e):03d}"
    return ("-" if x < 0 else "") + text


def row(values):
    return "".join(g6(v) + " " for v in values) + "\n"


def expected_files(report_bytes, input_path, program, exclude=False, trend=False):
    data, days = read_report(report_bytes)
    positions, fields, _ = interpolate(data, days, exclude, trend)
    title = f"Autogenerated from {input_path} by {program}\n"
    p = days * 120
    grid = ["# vtk DataFile Version 3.0\n", title, "ASCII\n", "DATASET STRUCTURED_GRID\n",
            f"DIMENSIONS 10 12 {days}\n", f"POINTS {p} float\n"]
    for j in range(days):
        grid += [row(positions[r][c]) for r in range(12) for c in range(10)]
    grid += [f"\nPOINT_DATA {p}\n", "VECTORS WindVector float\n"]
    for j in range(days):
        grid += [row(fields[j][r][c][:2] + [0.0]) for r in range(12) for c in range(10)]
    for q, name in ((2, "AirTemp"), (3, "SoilTemp"), (4, "Humidity"), (5, "Precipitation")):
        grid += [f"SCALARS {name} float 1\n", "LOOKUP_TABLE default\n"]
        for j in range(days):
            grid += [row([fields[j][r][c][q] for c in range(10)]) for r in range(12)]
    grid.append("\n")
    stations = ["# vtk DataFile Version 2.0\n", title, "ASCII\n", "DATASET POLYDATA\n",
                "POINTS 19 float\n"] + [row([lon, lat, 0.0]) for lon, lat, _ in STATIONS]
    return "".join(grid), "".join(stations)


def expected_warnings(report_bytes, exclude):
    """The warning lines about flags and quantities without a station (the
    ones about cut lines and short blocks are checked elsewhere)."""
    data, days = read_report(report_bytes)
    if not exclude:
        count = flagged_count(data, days)
        return [f"Warning:  {count} values flagged M were gridded as read; "
                "--exclude-missing leaves them out"] if count else []
    sets = used_sets(data, days, True)
    return [f"Warning:  day {j}: no station has a valid {QUANTITY_NAMES[q]}; "
            "its grid values are the fill value -9999"
            for j in range(days) for q in range(5) if not sets[j][q]]


def generated_report(seed, days):
    rng = random.Random(seed)
    out = [b"A generated report\r\n"]
    for s in range(19):
        out.append(f"Station {s}\r\n== ----- ==\r\n".encode())
        for d in range(days - (rng.random() < 0.2 and s < 18)):
            kind = rng.random()
            if kind < 0.05:
                out.append(b"\r\n")  # a blank day
                continue
            fields = []
            for k in range(18 if kind > 0.1 else rng.randrange(18)):
                value = rng.choice([f"{rng.uniform(-40, 120):.{rng.randrange(4)}f}",
                                    f"{rng.uniform(0, 1):.3e}", f"{rng.randrange(400)}",
                                    f"{rng.uniform(-1, 1) * 10 ** rng.randrange(-8, 9):.6g}",
                                    ".5", "5.", "+7", "-.25e+1", "12.5E", "2E3"])
                fields.append(value + rng.choice([" ", " ", "M", "\t"]))
            out.append((f"{d + 1} " + " ".join(fields) + "\r\n").encode())
        out.append(b"-------------\r\n")
    return b"".join(out)


def clean_report(days, flagged=lambda s, j, k: False):
    """19 full blocks of well-formed day lines; flagged(s, j, k) puts an M
    after value k of station s's day j."""
    rng = random.Random(days)
    out = [b"A clean report\n"]
    for s in range(19):
        out.append(f"Station {s}\n-----\n".encode())
        for j in range(days):
            values = [f"{rng.uniform(0, 100):.1f}" + ("M" if flagged(s, j, k) else " ")
                      for k in range(18)]
            out.append((f"{j + 1} " + " ".join(values) + "\n").encode())
        out.append(b"-----\n")
    return b"".join(out)


def without_last_day_line(report, station):
    """The report with the last day line of a station's block removed."""
    lines = report.split(b"\n")
    dashed = [i for i, line in enumerate(lines) if b"-----" in line]
    closing = dashed[2 * station + 1]
    del lines[closing - 1]
    return b"\n".join(lines)


def first_difference(label, written, expected):
    a, b = written.split("\n"), expected.split("\n")
    line = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return (f"{label} differs at line {line + 1}: {a[line] if line < len(a) else '<end>'!r} "
            f"instead of {b[line] if line < len(b) else '<end>'!r}")


def check_cross_validation(path, report, exclude, convert=as_read, trend=False):
    """The CSV against the independent rows, every number bit for bit."""
    data, days = read_report(report)
    expected = cross_validate(data, days, exclude, convert, trend)
    with open(path) as f:
        lines = f.read().split("\n")
    problems = []
    if lines[0] != "station,day,quantity,observed,predicted,error" or lines[-1] != "":
        problems.append(f"CSV header {lines[0]!r} or end {lines[-1]!r}")
    rows = [line.split(",") for line in lines[1:-1]]
    if len(rows) != len(expected):
        problems.append(f"CSV has {len(rows)} rows, not {len(expected)}")
    for written, wanted in zip(rows, expected):
        parsed = (int(written[0]), int(written[1]), written[2]) + tuple(
            struct.unpack("<q", struct.pack("<d", float(x)))[0] for x in written[3:])
        bits = wanted[:3] + tuple(struct.unpack("<q", struct.pack("<d", x))[0] for x in wanted[3:])
        if parsed != bits:
            problems.append(f"CSV row {written} instead of {wanted}")
            break
    return problems, expected


def run_case(obsgrid, work, name, report):
    """Four runs: plain; plain with the cross-validation; leaving missing
    values out, with the cross-validation; and the same with the trend in
    latitude. Returns the problems found."""
    problems = []
    with open(os.path.join(work, "report.txt"), "wb") as f:
        f.write(report)
    runs = (("plain", []), ("plain cross-validated", ["--cross-validate", "cv.csv"]),
            ("left out", ["--exclude-missing", "--cross-validate", "cv.csv"]),
            ("trend", ["--trend", "--cross-validate", "cv.csv"]))
    grids = {}
    for label, options in runs:
        trend = "--trend" in options
        exclude = "--exclude-missing" in options or trend
        result = subprocess.run([obsgrid] + options + ["report.txt", "grid.vtk"], cwd=work,
                                capture_output=True, timeout=120)
        if result.returncode != 0:
            problems.append(f"{label}: status {result.returncode}: {result.stderr.decode()}")
            continue
        grid, stations = expected_files(report, "report.txt", obsgrid, exclude, trend)
        for file, expected in (("grid.vtk", grid), ("stationLocations.vtk", stations)):
            with open(os.path.join(work, file)) as f:
                written = f.read()
            if written != expected:
                problems.append(f"{label}: " + first_difference(file, written, expected))
        with open(os.path.join(work, "grid.vtk")) as f:
            grids[label] = f.read()
        warnings = [line for line in result.stderr.decode().split("\n")
                    if "flagged M" in line or "no station has" in line]
        if warnings != expected_warnings(report, exclude):
            problems.append(f"{label}: warnings {warnings} instead of {expected_warnings(report, exclude)}")
        if options:
            found, rows = check_cross_validation(os.path.join(work, "cv.csv"), report, exclude,
                                                 trend=trend)
            problems += [f"{label}: {p}" for p in found]
            summary = result.stdout.decode().split("\n")
            for quantity, *_ in CROSS_VALIDATED:
                n = sum(1 for r in rows if r[2] == quantity)
                line = next((l for l in summary if l.startswith(quantity + " ")), "")
                if line.split()[2:3] != [str(n)]:
                    problems.append(f"{label}: summary line {line!r}, not {n} rows")
        elif result.stdout:
            problems.append(f"{label}: standard output {result.stdout!r}")
    if name.startswith("clean") and grids.get("plain") != grids.get("left out"):
        problems.append("without flags or gaps the option changes the grid file")
    return problems


def main():
    obsgrid, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    with open(sample, "rb") as f:
        sample_report = f.read()
    cases = [("sample", sample_report),
             ("sample without station 5's last day", without_last_day_line(sample_report, 5)),
             ("clean, no flags and no gaps", clean_report(31)),
             ("soil temperature flagged everywhere on day 2",
              clean_report(4, lambda s, j, k: j == 2 and k == 14)),
             ("air temperature flagged at station 0 on day 1",
              clean_report(3, lambda s, j, k: s == 0 and j == 1 and k == 6))]
    cases += [(f"generated {seed}", generated_report(seed, days))
              for seed, days in ((1, 31), (2, 30), (3, 5), (4, 0))]
    with tempfile.TemporaryDirectory() as tmp:
        for name, report in cases:
            work = os.path.join(tmp, re.sub(r"\W+", "-", name))
            os.makedirs(work)
            problems = run_case(obsgrid, work, name, report)
            for problem in problems:
                print(f"FAIL: {name}: {problem}")
            failures += len(problems)
    print("independent conversion:", "ok" if not failures else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
