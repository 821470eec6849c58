"""An independent implementation of the variogram fit and of ordinary
kriging, with numpy and scipy, for checking obsgrid's --method kriging.

The distances are km on a plane about the network's centre; the empirical
variogram bins the month's pairs of valid observations; the exponential
model's best fit is found by a fine search over the range with
non-negative least squares for the nugget and the partial sill; kriging
solves the full system with numpy for every point.
"""

import math

import numpy as np
from scipy.optimize import nnls

from independent_conversion import STATIONS

KM_PER_DEGREE = 6371 * math.pi / 180
LON0 = sum(s[0] for s in STATIONS) / 19
LAT0 = sum(s[1] for s in STATIONS) / 19
BIN_EDGES = [0, 40, 80, 120, 160, 200, 250, 300, 375, 450, 650]


def plane(lon, lat):
    lon, lat = np.asarray(lon, dtype=float), np.asarray(lat, dtype=float)
    return ((lon - LON0) * KM_PER_DEGREE * math.cos(math.radians(LAT0)),
            (lat - LAT0) * KM_PER_DEGREE)


STATION_XY = np.array([plane(lon, lat) for lon, lat, _ in STATIONS])
STATION_KM = np.hypot(STATION_XY[:, None, 0] - STATION_XY[None, :, 0],
                      STATION_XY[:, None, 1] - STATION_XY[None, :, 1])


def empirical_variogram(days):
    """days: a list of (values by station, valid stations). The bins with at
    least 10 pairs and a mean semivariance above 0, as (h, gamma, n), and
    the mean semivariance over all pairs."""
    sums = [[0.0, 0.0, 0] for _ in BIN_EDGES[:-1]]
    all_gamma, all_pairs = 0.0, 0
    for z, stations in days:
        for i, s in enumerate(stations):
            for t in stations[i + 1:]:
                gamma = 0.5 * (z[s] - z[t]) ** 2
                all_gamma += gamma
                all_pairs += 1
                h = STATION_KM[s, t]
                for b in range(len(BIN_EDGES) - 1):
                    if BIN_EDGES[b] <= h < BIN_EDGES[b + 1]:
                        sums[b][0] += h
                        sums[b][1] += gamma
                        sums[b][2] += 1
    bins = [(h / n, g / n, n) for h, g, n in sums if n >= 10 and g / n > 0]
    return bins, (all_gamma / all_pairs if all_pairs else 0.0)


def weighted_squares(bins, nugget, sill, rng):
    total = 0.0
    for h, gamma, n in bins:
        model = nugget + sill * (1 - (math.exp(-h / rng) if rng > 0 else 0.0))
        total += n / gamma ** 2 * (gamma - model) ** 2
    return total


def best_weighted_squares(bins, steps=5000):
    """The least weighted sum of squares the bounds allow: a fine search over
    the range from 15 to 5000 km (geometric), nnls for the sills at each."""
    h = np.array([b[0] for b in bins])
    gamma = np.array([b[1] for b in bins])
    root_w = np.sqrt(np.array([b[2] for b in bins]) / gamma ** 2)
    best = math.inf
    for rng in np.geomspace(15, 5000, steps):
        design = np.column_stack([np.ones_like(h), 1 - np.exp(-h / rng)]) * root_w[:, None]
        _, residual = nnls(design, gamma * root_w)
        best = min(best, residual ** 2)
    return best


def krige(points_xy, stations, z, nugget, sill, rng):
    """The ordinary kriging estimates and standard errors at points_xy (an
    n x 2 array of km) from z over `stations`, the nugget taken as noise."""
    n = len(stations)
    if sill == 0:
        value = sum(z[s] for s in stations) / n
        return (np.full(len(points_xy), value), np.full(len(points_xy), math.sqrt(nugget / n)))
    xy = STATION_XY[stations]
    h = STATION_KM[np.ix_(stations, stations)]
    system = np.ones((n + 1, n + 1))
    system[:n, :n] = sill * np.exp(-h / rng) + nugget * np.eye(n)
    system[n, n] = 0.0
    to_points = np.hypot(xy[:, None, 0] - points_xy[None, :, 0], xy[:, None, 1] - points_xy[None, :, 1])
    c = sill * np.exp(-to_points / rng)
    right = np.vstack([c, np.ones((1, len(points_xy)))])
    solution = np.linalg.solve(system, right)
    weights, mu = solution[:n], solution[n]
    values = weights.T @ np.array([z[s] for s in stations])
    variance = sill - np.sum(weights * c, axis=0) - mu
    return values, np.sqrt(np.maximum(0.0, variance))
