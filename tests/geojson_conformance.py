#!/usr/bin/python3
"""Reads the stations' GeoJSON (--station-geojson) back with Python's json,
OGR's ogrinfo and, where python3-qgis is installed, QGIS.

    /usr/bin/python3 tests/geojson_conformance.py OBSGRID SAMPLE_REPORT

Every property must be the double that the independent Python
implementation computes, with and without the cross-validation and
--exclude-missing; OGR must find 19 points in EPSG:4326, and QGIS a valid
point layer over the raster.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, report  # noqa: E402
import independent_conversion as ref  # noqa: E402

NUMBER = re.compile(r"-?\d[\d.eE+-]*")


def significant_digits(text):
    mantissa = text.lstrip("-").split("e")[0].split("E")[0].replace(".", "").lstrip("0")
    return len(mantissa.rstrip("0")) or 1


def check_text(name, text):
    """Every number reads back as itself with no more digits than the
    shortest form that does; no value that JSON lacks."""
    for word in ("nan", "inf", "NaN", "Infinity"):
        check(word not in text, f"{name}: {word} in the file")
    for number in NUMBER.findall(text):
        shortest = repr(float(number))
        check(significant_digits(number) <= significant_digits(shortest),
              f"{name}: {number} is longer than {shortest}")


def check_collection(name, path, report_bytes, options, units):
    data, days = ref.read_report(report_bytes)
    exclude = "--exclude-missing" in options
    convert = ref.to_si if units == "si" else ref.as_read
    rows = (ref.cross_validate(data, days, exclude, convert)
            if "--cross-validate" in options else None)
    expected = ref.station_statistics(data, days, rows, convert)
    with open(path) as f:
        text = f.read()
    check_text(name, text)
    collection = json.loads(text)
    check(collection["type"] == "FeatureCollection" and "crs" not in collection,
          f"{name}: not an RFC 7946 FeatureCollection")
    check(collection["units_system"] == units, f"{name}: units_system {collection['units_system']}")
    check(collection["units"] == {k: ref.UNITS[units][k] for k, _, _ in ref.CROSS_VALIDATED},
          f"{name}: units {collection['units']}")
    features = collection["features"]
    check(len(features) == 19, f"{name}: {len(features)} features")
    for s, (feature, wanted) in enumerate(zip(features, expected)):
        check(feature["type"] == "Feature" and feature["geometry"] ==
              {"type": "Point", "coordinates": [ref.STATIONS[s][0], ref.STATIONS[s][1]]},
              f"{name}: station {s}'s point {feature['geometry']}")
        written = feature["properties"]
        check(list(written) == list(wanted), f"{name}: station {s}'s members {list(written)}")
        for key, value in wanted.items():
            got = written.get(key, "absent")
            # Exactly the double: the same operations in the same order.
            check(got == value and type(got) in (int, float, type(None)),
                  f"{name}: station {s}'s {key} is {got!r}, not {value!r}")
    return expected


def check_ogr(path):
    result = subprocess.run(["ogrinfo", "-ro", "-so", "-al", path], capture_output=True, text=True)
    check(result.returncode == 0, f"ogrinfo: {result.stderr}")
    out = result.stdout
    check("Geometry: Point" in out, f"ogrinfo finds no points: {out}")
    check("Feature Count: 19" in out, f"ogrinfo does not count 19 features: {out}")
    check('ID["EPSG",4326]' in out, f"ogrinfo finds no EPSG:4326: {out}")
    check("AirTemp_mean: Real" in out and "days: Integer" in out,
          f"ogrinfo's field types: {out}")


def qgis_layers(points, raster):
    """Run in a process of its own, which ends at once: QGIS 3.22 may crash
    while it shuts down. Prints what QGIS makes of the two layers."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    from qgis.core import QgsApplication, QgsRasterLayer, QgsVectorLayer, QgsWkbTypes
    application = QgsApplication([], False)
    application.initQgis()
    stations = QgsVectorLayer(points, "stations", "ogr")
    grid = QgsRasterLayer(f'NETCDF:"{raster}":AirTemp', "AirTemp", "gdal")
    inside = grid.extent().contains(stations.extent())
    print(json.dumps({"valid": stations.isValid(), "count": stations.featureCount(),
                      "point": stations.geometryType() == QgsWkbTypes.PointGeometry,
                      "crs": stations.crs().authid(), "raster": grid.isValid(),
                      "same crs": grid.crs() == stations.crs(), "over raster": inside}), flush=True)
    os._exit(0)


def check_qgis(points, raster):
    try:
        import qgis.core  # noqa: F401
    except ImportError:
        print("QGIS: skipped, python3-qgis is not installed")
        return
    result = subprocess.run([sys.executable, __file__, "--qgis-layers", points, raster],
                            capture_output=True, text=True, timeout=120)
    lines = [line for line in result.stdout.split("\n") if line.startswith("{")]
    check(lines, f"QGIS: no answer: {result.stderr[-500:]}")
    if not lines:
        return
    layers = json.loads(lines[-1])
    expected = {"valid": True, "count": 19, "point": True, "crs": "EPSG:4326", "raster": True,
                "same crs": True, "over raster": True}
    check(layers == expected, f"QGIS: {layers}")
    print(f"QGIS: checked, {layers}")


def main():
    obsgrid, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(sample, "rb") as f:
        sample_report = f.read()
    reports = [("sample", sample_report),
               ("generated with flags and gaps", ref.generated_report(7, 31)),
               ("no soil temperature at station 3",
                ref.clean_report(4, lambda s, j, k: s == 3 and k == 14))]
    runs = [("", [], "us"), (", cross-validated", ["--cross-validate", "cv.csv"], "us"),
            (", left out, cross-validated, SI",
             ["--exclude-missing", "--cross-validate", "cv.csv", "--units", "si"], "si")]
    with tempfile.TemporaryDirectory() as tmp:
        for name, report_bytes in reports:
            for suffix, options, units in runs:
                label = name + suffix
                work = os.path.join(tmp, re.sub(r"\W+", "-", label))
                os.makedirs(work)
                with open(os.path.join(work, "report.txt"), "wb") as f:
                    f.write(report_bytes)
                # The option needs no month.
                args = [obsgrid] + options + ["--station-geojson", "stations.geojson",
                                              "report.txt", "grid.vtk"]
                result = subprocess.run(args, cwd=work, capture_output=True, timeout=120)
                check(result.returncode == 0, f"{label}: status {result.returncode}: {result.stderr!r}")
                if result.returncode == 0:
                    statistics = check_collection(label, os.path.join(work, "stations.geojson"),
                                                  report_bytes, options, units)
                    if name.startswith("no soil"):
                        check(statistics[3]["SoilTemp_mean"] is None, "the reference's null mean")
        work = os.path.join(tmp, "on-the-raster")
        os.makedirs(work)
        result = subprocess.run([obsgrid, "--station-geojson", "stations.geojson", "--raster",
                                 "raster.nc", "--month", "2026-07", sample, "grid.vtk"],
                                cwd=work, capture_output=True, timeout=120)
        check(result.returncode == 0, f"with the raster: {result.stderr!r}")
        points, raster = (os.path.join(work, f) for f in ("stations.geojson", "raster.nc"))
        check_ogr(points)
        check_qgis(points, raster)
    return report("geojson conformance")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--qgis-layers"]:
        qgis_layers(sys.argv[2], sys.argv[3])
    sys.exit(main())
