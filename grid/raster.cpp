#include "grid/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/station_values.h"

namespace obsgrid {

namespace {

// The outline's values are given to the thousandth of a degree, so the
// extent's decimal value is a whole number of thousandths.
DecimalNumber extent(double low, double high) {
    const long long thousandths = std::llround(high * 1000) - std::llround(low * 1000);
    return decimalFromScaled(static_cast<std::uint64_t>(thousandths), 3);
}

}  // namespace

RasterGeometry rasterGeometry(const StateOutline& outline, const Resolution& resolution) {
    RasterGeometry g;
    g.west = outline[0][1];
    g.east = outline[0][2];
    for (const auto& row : outline) {
        g.west = std::min(g.west, row[1]);
        g.east = std::max(g.east, row[2]);
    }
    g.south = outline.front()[0];
    g.north = outline.back()[0];
    g.resolution = resolution.degrees;
    // Counted in exact decimals: in doubles, 5.508 / 0.012 comes out just
    // above 459 and would gain a row.
    g.columns = stepsToCover(extent(g.west, g.east), resolution.exact);
    g.rows = stepsToCover(extent(g.south, g.north), resolution.exact);
    return g;
}

bool insideOutline(const StateOutline& outline, double x, double y) {
    const double south = outline.front()[0];
    const double north = outline.back()[0];
    if (!(south <= y && y <= north)) return false;
    std::size_t r = 0;
    while (r + 2 < outline.size() && outline[r + 1][0] <= y) ++r;
    const auto& low = outline[r];
    const auto& high = outline[r + 1];
    const double t = (y - low[0]) / (high[0] - low[0]);
    const double west = low[1] + t * (high[1] - low[1]);
    const double east = low[2] + t * (high[2] - low[2]);
    return west <= x && x <= east;
}

RasterCells layRaster(const StateOutline& outline, const StationTable& stations,
                      const Resolution& resolution, Method method) {
    RasterCells cells;
    cells.geometry = rasterGeometry(outline, resolution);
    const RasterGeometry& g = cells.geometry;
    std::vector<double> lon, lat;
    for (std::size_t k = 0; k < g.rows; ++k) {
        for (std::size_t i = 0; i < g.columns; ++i) {
            if (!insideOutline(outline, g.lon(i), g.lat(k))) continue;
            const std::size_t cell = k * g.columns + i;
            auto& runs = cells.runs;
            if (!runs.empty() && runs.back().cell + runs.back().count == cell) {
                ++runs.back().count;
            } else {
                runs.push_back({cell, lon.size(), 1});
            }
            lon.push_back(g.lon(i));
            lat.push_back(g.lat(k));
        }
    }
    // No snap: a cell centre takes a station's value only when it lies on it.
    cells.points = placePoints(lon, lat, stations, 0.0, method);
    return cells;
}

namespace {

// One layer's cells inside the state, each converted from its value; the
// fill value everywhere when no station was used.
template <typename Convert>
void fillLayer(const RasterCells& cells, const double* from, bool noStation, bool asIs,
               Convert convert, LargeVector<float>& layer) {
    // The cells outside the state hold the fill value from the first day on.
    if (layer.size() != cells.geometry.cellCount())
        layer.assign(cells.geometry.cellCount(), fillValue);
    for (const RasterCells::Run& run : cells.runs) {
        float* into = layer.data() + run.cell;
        const double* values = from + run.first;
        if (noStation) {
            std::fill_n(into, run.count, fillValue);
        } else if (!asIs) {
            for (std::size_t p = 0; p < run.count; ++p)
                into[p] = static_cast<float>(convert(values[p]));
        } else {
            for (std::size_t p = 0; p < run.count; ++p) into[p] = static_cast<float>(values[p]);
        }
    }
}

}  // namespace

void rasterDay(const RasterCells& cells, const ObservationSet& observations,
               const UsedStations& used, std::size_t day, UnitSystem units,
               LargeVector<double>& means, RasterLayers& layers, const MonthModel* model,
               RasterLayers* errors) {
    const MonthModel inverseDistance;
    if (model == nullptr) model = &inverseDistance;
    const bool withErrors = errors != nullptr && model->options.method == Method::kriging;
    const std::size_t n = cells.points.count;
    means.resize((withErrors ? 2 : 1) * componentCount * n);
    std::array<double*, componentCount> out, spread;
    for (std::size_t c = 0; c < componentCount; ++c) {
        out[c] = means.data() + c * n;
        spread[c] = withErrors ? means.data() + (componentCount + c) * n : nullptr;
    }
    const auto& sets = used.sets[day];
    estimateDay(cells.points, *model, day, sets, stationValuesOfDay(observations, day), out,
                withErrors ? &spread : nullptr);
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const auto variable = static_cast<OutputVariable>(v);
        const bool noStation = sets[outputVariables[v].quantity] == 0;
        const bool wind = variable == eastwardWindVariable || variable == northwardWindVariable;
        fillLayer(cells, out[variableComponent[v]], noStation, units == UnitSystem::us && !wind,
                  [&](double mean) {
                      return inSystem(units, variable, inVariableUnits(variable, mean));
                  },
                  layers[v]);
        if (!withErrors) continue;
        fillLayer(cells, spread[variableComponent[v]], noStation, false,
                  [&](double error) {
                      return spreadInSystem(units, variable, standardErrorInUnits(variable, error));
                  },
                  (*errors)[v]);
    }
}

}  // namespace obsgrid
