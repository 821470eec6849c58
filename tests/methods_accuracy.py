#!/usr/bin/python3
"""How much the methods gain on months with the structure real weather has,
drawn by tools/make_sample_report.py: on winter months (2.7 degF per 100 km)
kriging's leave-one-out RMSE for AirTemp is at least 15% below the
weighting's, and averaged over summer and winter months no quantity's RMSE
under kriging is more than 3% above the weighting's.

    /usr/bin/python3 tests/methods_accuracy.py OBSGRID MAKE_SAMPLE_REPORT
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, report  # noqa: E402

QUANTITIES = ["AirTemp", "SoilTemp", "Humidity", "Precipitation", "EastwardWind", "NorthwardWind"]
METHODS = ["nearest", "idw", "idw+trend", "kriging", "kriging+trend"]
MONTHS = [(False, seed) for seed in (11, 12, 13, 14)] + [(True, seed) for seed in (21, 22, 23, 24)]


def compared_rmse(stdout):
    """{quantity: {method: RMSE}} from the summary's comparison table."""
    lines = stdout.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("RMSE of each method"))
    table = {}
    for line in lines[start + 2:start + 2 + len(QUANTITIES)]:
        words = line.split()
        table[words[0]] = {m: float(w.rstrip("*")) for m, w in zip(METHODS, words[2:]) if w != "-"}
    return table


def main():
    obsgrid, generator = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    totals = {q: {"idw": 0.0, "kriging": 0.0} for q in QUANTITIES}
    with tempfile.TemporaryDirectory() as work:
        for winter, seed in MONTHS:
            label = f"{'winter' if winter else 'summer'} month {seed}"
            made = subprocess.run([sys.executable, generator, "--seed", str(seed)] +
                                  (["--winter"] if winter else []), capture_output=True, check=True)
            with open(os.path.join(work, "report.txt"), "wb") as f:
                f.write(made.stdout)
            result = subprocess.run([obsgrid, "--cross-validate", "cv.csv", "report.txt", "g.vtk"],
                                    cwd=work, capture_output=True, text=True, timeout=120)
            check(result.returncode == 0, f"{label}: status {result.returncode}")
            table = compared_rmse(result.stdout)
            for q in QUANTITIES:
                for m in ("idw", "kriging"):
                    totals[q][m] += table[q][m] / len(MONTHS)
            air = table["AirTemp"]
            print(f"{label}: AirTemp RMSE idw {air['idw']:.3f}, kriging {air['kriging']:.3f}, "
                  f"kriging+trend {air['kriging+trend']:.3f}")
            if winter:
                check(air["kriging"] <= 0.85 * air["idw"],
                      f"{label}: kriging's AirTemp RMSE {air['kriging']} is not 15% below the "
                      f"weighting's {air['idw']}")
    for q, rmse in totals.items():
        print(f"mean {q}: idw {rmse['idw']:.4g}, kriging {rmse['kriging']:.4g} "
              f"({100 * (rmse['kriging'] / rmse['idw'] - 1):+.1f}%)")
        check(rmse["kriging"] <= 1.03 * rmse["idw"],
              f"{q}: kriging's mean RMSE {rmse['kriging']} is more than 3% above {rmse['idw']}")
    return report("methods accuracy")


if __name__ == "__main__":
    sys.exit(main())
