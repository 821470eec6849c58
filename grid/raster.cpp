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

std::size_t rasterDay(const RasterCells& cells, const ObservationSet& observations,
                      const UsedStations& used, std::size_t day, UnitSystem units,
                      RasterDays& days, const MonthModel* model, bool withErrors) {
    if (days.first <= day && day < days.first + days.count) return day - days.first;
    const MonthModel inverseDistance;
    if (model == nullptr) model = &inverseDistance;
    const bool kriging = model->options.method == Method::kriging;
    withErrors = withErrors && kriging;
    // Kriging goes a component at a time over several days, which share
    // covariances; the weighting takes one day's components together, which
    // share weights.
    const std::size_t count = kriging ? std::min(krigedDaysAtOnce, observations.dayCount - day) : 1;
    const std::size_t perPass = kriging ? 1 : componentCount;
    days.first = day;
    days.count = count;
    days.layers.resize(count);
    days.errors.resize(withErrors ? count : 0);
    std::vector<DayInputs> inputs(count);
    for (std::size_t i = 0; i < count; ++i)
        inputs[i] = {day + i, used.sets[day + i], stationValuesOfDay(observations, day + i)};

    const std::size_t n = cells.points.count;
    const std::size_t buffers = perPass * count;
    days.means.resize((withErrors ? 2 : 1) * buffers * n);
    std::vector<ComponentPointers> out(count), spread(withErrors ? count : 0);
    for (std::size_t first = 0; first < componentCount; first += perPass) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = {};
            if (withErrors) spread[i] = {};
            for (std::size_t c = first; c < first + perPass; ++c) {
                const std::size_t slot = i * perPass + c - first;
                out[i][c] = days.means.data() + slot * n;
                if (withErrors) spread[i][c] = days.means.data() + (buffers + slot) * n;
            }
        }
        estimateDays(cells.points, *model, inputs, out, spread);
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            const std::size_t c = variableComponent[v];
            if (c < first || c >= first + perPass) continue;
            const auto variable = static_cast<OutputVariable>(v);
            const bool wind = variable == eastwardWindVariable || variable == northwardWindVariable;
            for (std::size_t i = 0; i < count; ++i) {
                const bool noStation = inputs[i].sets[outputVariables[v].quantity] == 0;
                fillLayer(cells, out[i][c], noStation, units == UnitSystem::us && !wind,
                          [&](double mean) {
                              return inSystem(units, variable, inVariableUnits(variable, mean));
                          },
                          days.layers[i][v]);
                if (!withErrors) continue;
                fillLayer(cells, spread[i][c], noStation, false,
                          [&](double error) {
                              return spreadInSystem(units, variable,
                                                    standardErrorInUnits(variable, error));
                          },
                          days.errors[i][v]);
            }
        }
    }
    return 0;
}

}  // namespace obsgrid
