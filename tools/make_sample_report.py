#!/usr/bin/env python3
"""Writes data/sample-report.txt: a synthetic month of daily observations.

The report is made up, not measured, but drawn from fields with the
spatial structure real weather has, at the magnitudes of a summer month in
a state of this size and latitude: a north-south air temperature gradient
(1.3 degF per 100 km), a synoptic anomaly some 700 km across (sd 2.5 degF)
that persists from day to day, a mesoscale field some 60 km across (sd 1.2
degF), a front on about a third of the days (5 to 12 degF across 40 to 120
km), a small fixed bias per station and measurement noise of a few tenths
of a degree; soil temperature following the air, damped and a day behind;
humidity and wind each from a synoptic and a mesoscale field; rain on about
two days in three, in patches, with most station-days dry. A few values
are flagged "M". The seed is fixed, so running this again gives the same
file byte for byte.

    python3 tools/make_sample_report.py > data/sample-report.txt
    python3 tools/make_sample_report.py --winter --seed 7   # a winter month, 2.7 degF per 100 km
"""

import argparse
import math
import random
import sys

SEED = 20260711
DAYS = 31

# longitude, latitude of the 19 stations, in report order
STATIONS = [
    (-88.37, 40.05), (-88.67, 37.45), (-88.95, 38.95), (-90.83, 39.8),
    (-88.85, 41.85), (-90.73, 40.92), (-90.08, 40.17), (-89.52, 40.7),
    (-89.62, 39.68), (-89.88, 38.52), (-89.23, 37.7), (-88.1, 38.73),
    (-89.67, 42.28), (-88.92, 38.13), (-88.17, 40.95), (-89.75, 40.73),
    (-88.37, 41.9), (-88.38, 38.38), (-88.23, 40.08),
]

TITLES = [
    "             Wind  Wind   Max   Air   Air   Air   Max   Min   Dew        "
    "  Pot  4in  4in  4in  8in  8in  8in",
    "Day   Sol    Spd   Dir    Spd   Max   Min   Avg   RH    RH    Pt  Precip"
    "  ET   Max  Min  Avg  Max  Min  Avg",
    "      MJ/m2  mph   deg    mph   F     F     F     %     %     F   in    "
    "  in   F    F    F    F    F    F",
]

KM_PER_DEGREE = 6371 * math.pi / 180
LON0 = sum(lon for lon, _ in STATIONS) / len(STATIONS)
LAT0 = sum(lat for _, lat in STATIONS) / len(STATIONS)
# km east and north of the network's centre
PLACES = [((lon - LON0) * KM_PER_DEGREE * math.cos(math.radians(LAT0)),
           (lat - LAT0) * KM_PER_DEGREE) for lon, lat in STATIONS]

SEASONS = {
    # air mean degF, gradient degF per 100 km, synoptic sd, soil mean degF
    "summer": (75.0, 1.3, 2.5, 79.0),
    "winter": (31.0, 2.7, 4.0, 35.0),
}


def smooth_field(rng, size_km, sd, modes=48):
    """A stationary random field with features about size_km across: a sum
    of plane waves whose wave numbers are drawn for a Gaussian correlation
    of length size_km / 3, scaled to the standard deviation sd."""
    length = size_km / 3.0
    waves = [(rng.gauss(0, 1 / length), rng.gauss(0, 1 / length), rng.uniform(0, 2 * math.pi))
             for _ in range(modes)]
    scale = sd * math.sqrt(2.0 / modes)
    return [scale * sum(math.cos(kx * x + ky * y + p) for kx, ky, p in waves) for x, y in PLACES]


def persistent(previous, fresh, keep=0.6):
    """Tomorrow's synoptic field: much of today's, the rest new."""
    if previous is None:
        return fresh
    return [keep * a + math.sqrt(1 - keep * keep) * b for a, b in zip(previous, fresh)]


def front(rng):
    """A front across the state on about a third of the days: a step of 5
    to 12 degF across 40 to 120 km, colder on its north-west side; else 0."""
    if rng.random() >= 1 / 3:
        return [0.0] * len(PLACES)
    angle = math.radians(rng.uniform(20, 70))  # the front runs south-west to north-east
    normal = (-math.sin(angle), math.cos(angle))  # pointing to the north-west
    offset = rng.uniform(-200, 200)
    step, width = rng.uniform(5, 12), rng.uniform(40, 120)
    return [-step / 2 * math.tanh((x * normal[0] + y * normal[1] - offset) / (width / 2))
            for x, y in PLACES]


def month(rng, season):
    air_mean, gradient, synoptic_sd, soil_mean = SEASONS[season]
    n = len(PLACES)
    bias = [rng.gauss(0, 0.5) for _ in range(n)]
    soil_bias = [rng.gauss(0, 0.8) for _ in range(n)]
    synoptic = humid = wind_u = wind_v = None
    air_yesterday = None
    days = []
    for _ in range(DAYS):
        synoptic = persistent(synoptic, smooth_field(rng, 700, synoptic_sd))
        meso = smooth_field(rng, 60, 1.2)
        fronts = front(rng)
        air = [air_mean - gradient * y / 100 + synoptic[s] + meso[s] + fronts[s] + bias[s]
               + rng.gauss(0, 0.3) for s, (_, y) in enumerate(PLACES)]
        if air_yesterday is None:
            air_yesterday = air
        soil = [soil_mean + 0.5 * (air_yesterday[s] - air_mean) + soil_bias[s] + rng.gauss(0, 0.3)
                for s in range(n)]
        air_yesterday = air
        humid = persistent(humid, smooth_field(rng, 700, 8.0), 0.5)
        humid_meso = smooth_field(rng, 60, 4.0)
        humidity = [min(97.0, max(20.0, 68 + humid[s] + humid_meso[s] + rng.gauss(0, 1.5)))
                    for s in range(n)]
        wind_u = persistent(wind_u, smooth_field(rng, 700, 5.0), 0.5)
        wind_v = persistent(wind_v, smooth_field(rng, 700, 5.0), 0.5)
        meso_u, meso_v = smooth_field(rng, 60, 2.0), smooth_field(rng, 60, 2.0)
        u = [2.0 + wind_u[s] + meso_u[s] for s in range(n)]
        v = [1.0 + wind_v[s] + meso_v[s] for s in range(n)]
        rain = [0.0] * n
        if rng.random() < 2 / 3:
            cells = smooth_field(rng, 250, 1.0)
            showers = smooth_field(rng, 60, 0.6)
            threshold = rng.uniform(0.3, 0.9)
            rain = [max(0.0, 0.9 * (cells[s] + showers[s] - threshold)) for s in range(n)]
        days.append((air, soil, humidity, u, v, rain))
    return days


def day_values(rng, day, s):
    air, soil, humidity, u, v, rain = day
    speed = max(0.3, math.hypot(u[s], v[s]))
    # the direction the wind comes from, clockwise from north
    direction = math.degrees(math.atan2(-u[s], -v[s])) % 360
    spread = rng.uniform(14.0, 24.0)
    rh_spread = rng.uniform(20.0, 40.0)
    rh_max = min(100.0, humidity[s] + rh_spread / 2)
    rh_min = 2 * humidity[s] - rh_max
    soil8 = soil[s] - 1.0 + rng.gauss(0, 0.3)
    return [
        (rng.uniform(12.0, 29.0), 2),   # solar radiation
        (speed, 1),                      # wind speed
        (direction, 0),
        (speed * rng.uniform(2.0, 3.4), 1),
        (air[s] + spread / 2, 1), (air[s] - spread / 2, 1), (air[s], 1),
        (rh_max, 0), (rh_min, 0), (air[s] - spread / 2 - rng.uniform(0.0, 6.0), 1),
        (rain[s], 2),                    # precipitation
        (rng.uniform(0.12, 0.28), 2),    # potential evapotranspiration
        (soil[s] + 4.0, 1), (soil[s] - 4.0, 1), (soil[s], 1),
        (soil8 + 2.0, 1), (soil8 - 2.0, 1), (soil8, 1),
    ]


def day_line(rng, day, number, s):
    fields = []
    for value, decimals in day_values(rng, day, s):
        flag = "M" if rng.random() < 0.004 else " "
        fields.append(f"{value:.{decimals}f}{flag}")
    return f"{number:>2} " + " ".join(f"{f:>6}" for f in fields)


def report(rng, season="summer"):
    days = month(rng, season)
    lines = [
        "SYNTHETIC SAMPLE REPORT - made by tools/make_sample_report.py, not measured data",
        f"Daily observations, 19 stations, one {season} month of {DAYS} days",
        "",
    ]
    for s, (lon, lat) in enumerate(STATIONS):
        lines += [
            f"Station {s + 1:02d}    latitude {lat:.2f}  longitude {lon:.2f}",
            "",
            *TITLES,
            "=" * 4 + "-" * 96,
        ]
        lines += [day_line(rng, day, j + 1, s) for j, day in enumerate(days)]
        lines += ["-" * 100, ""]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--winter", action="store_true",
                        help="a winter month: 2.7 degF per 100 km, a stronger synoptic field")
    args = parser.parse_args()
    sys.stdout.write(report(random.Random(args.seed), "winter" if args.winter else "summer"))
