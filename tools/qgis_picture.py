#!/usr/bin/env python3
"""Draws one day of a raster file with the stations of a GeoJSON file over it,
through QGIS itself, as a PNG: what a user sees after dragging both files in.

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 tools/qgis_picture.py \
        raster.nc stations.geojson -o picture.png [--field AirTemp] [--day 14]

Needs Debian's python3-qgis.
"""
import argparse
import os

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (QgsApplication, QgsColorRampShader, QgsMapRendererParallelJob,  # noqa: E402
                       QgsMapSettings, QgsMarkerSymbol, QgsPalLayerSettings, QgsRasterBandStats,
                       QgsRasterLayer, QgsRasterShader, QgsSingleBandPseudoColorRenderer, QgsStyle,
                       QgsTextFormat, QgsVectorLayer, QgsVectorLayerSimpleLabeling)
from qgis.PyQt.QtCore import QSize  # noqa: E402
from qgis.PyQt.QtGui import QColor  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("raster")
    parser.add_argument("stations")
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--field", default="AirTemp")
    parser.add_argument("--day", type=int, default=14, help="counted from 0")
    args = parser.parse_args()

    app = QgsApplication([], False)
    app.initQgis()
    raster = QgsRasterLayer('NETCDF:"%s":%s' % (args.raster, args.field), args.field)
    points = QgsVectorLayer(args.stations, "stations", "ogr")
    if not raster.isValid() or not points.isValid():
        raise SystemExit("QGIS cannot open the raster or the stations")
    band = args.day + 1  # one band a day
    stats = raster.dataProvider().bandStatistics(band, QgsRasterBandStats.All)
    colours = QgsColorRampShader(stats.minimumValue, stats.maximumValue,
                                 QgsStyle.defaultStyle().colorRamp("Viridis"))
    colours.classifyColorRamp(8)
    shader = QgsRasterShader()
    shader.setRasterShaderFunction(colours)
    raster.setRenderer(QgsSingleBandPseudoColorRenderer(raster.dataProvider(), band, shader))
    points.renderer().setSymbol(QgsMarkerSymbol.createSimple(
        {"name": "circle", "color": "red", "outline_color": "black", "size": "2.6"}))
    labels = QgsPalLayerSettings()
    labels.fieldName = "station"
    labels.enabled = True
    text = QgsTextFormat()
    text.setSize(9)
    labels.setFormat(text)
    points.setLabeling(QgsVectorLayerSimpleLabeling(labels))
    points.setLabelsEnabled(True)

    settings = QgsMapSettings()
    settings.setLayers([points, raster])
    settings.setDestinationCrs(raster.crs())
    settings.setExtent(raster.extent())
    settings.setOutputSize(QSize(520, 700))
    settings.setBackgroundColor(QColor("white"))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    job.renderedImage().save(args.output, "png")
    print("%s, band %d: %.4g to %.4g" % (args.field, band, stats.minimumValue, stats.maximumValue))
    app.exitQgis()


if __name__ == "__main__":
    main()
