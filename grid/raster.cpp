#include "grid/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/processor_features.h"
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
    // Room for every cell, on the large allocator's pages: only those the
    // cells inside take are ever touched, and nothing is moved as they grow.
    LargeVector<double> lon, lat;
    lon.reserve(g.cellCount());
    lat.reserve(g.cellCount());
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
    cells.points = placePoints(std::move(lon), std::move(lat), stations, 0.0, method);
    return cells;
}

namespace {

// How a layer's values reach the file: a variable's estimates, or their
// standard errors, in the run's units.
struct LayerValues {
    OutputVariable variable;
    UnitSystem units;
    bool spread;
};

// into[i]: from[i] in the layer's units, narrowed to float, as the file
// holds it.
[[gnu::always_inline]] inline void toFileIn(const double* from, std::size_t count, FileFloat* into,
                                            LayerValues layer) {
    const OutputVariable v = layer.variable;
    const UnitSystem units = layer.units;
    if (layer.spread) {
        for (std::size_t i = 0; i < count; ++i)
            into[i] = fileFloat(
                static_cast<float>(spreadInSystem(units, v, standardErrorInUnits(v, from[i]))));
    } else if (units == UnitSystem::us && v != eastwardWindVariable && v != northwardWindVariable) {
        for (std::size_t i = 0; i < count; ++i) into[i] = fileFloat(static_cast<float>(from[i]));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            into[i] =
                fileFloat(static_cast<float>(inSystem(units, v, inVariableUnits(v, from[i]))));
    }
}

// The same conversions and roundings, four values to a register and the
// bytes turned by a shuffle where the processor has AVX2.
#if OBSGRID_VECTOR_DISPATCH
[[gnu::target("avx2")]] void toFileWithAvx2(const double* from, std::size_t count, FileFloat* into,
                                            LayerValues layer) {
    toFileIn(from, count, into, layer);
}
#endif

void toFilePortably(const double* from, std::size_t count, FileFloat* into, LayerValues layer) {
    toFileIn(from, count, into, layer);
}

void toFile(const double* from, std::size_t count, FileFloat* into, LayerValues layer) {
#if OBSGRID_VECTOR_DISPATCH
    if (vectorSupport().avx2) return toFileWithAvx2(from, count, into, layer);
#endif
    toFilePortably(from, count, into, layer);
}

// The layer's cells of the points [first, first + count) among the cells
// inside, each converted from its value (values[p - first]); the fill value
// when no station was used.
void fillCells(const RasterCells& cells, std::size_t first, std::size_t count, const double* values,
               bool noStation, LayerValues kind, std::span<FileFloat> layer) {
    if (count == 0) return;
    const FileFloat fill = fileFloat(fillValue);
    const auto& runs = cells.runs;
    // The run that holds the first point, then the runs after it.
    auto run = std::upper_bound(
        runs.begin(), runs.end(), first,
        [](std::size_t point, const RasterCells::Run& r) { return point < r.first; });
    --run;
    const std::size_t end = first + count;
    for (std::size_t p = first; p < end; ++run) {
        const std::size_t stop = std::min(end, run->first + run->count);
        FileFloat* into = layer.data() + run->cell + (p - run->first);
        if (noStation) {
            std::fill_n(into, stop - p, fill);
        } else {
            toFile(values + (p - first), stop - p, into, kind);
        }
        p = stop;
    }
}

// The days' six variables at the points [first, first + count), from their
// components' estimates out[i][c] there.
void fillDays(const RasterCells& cells, std::span<const DayInputs> inputs,
              std::span<const ComponentPointers> out, std::size_t first, std::size_t count,
              std::size_t firstComponent, std::size_t componentsDone, UnitSystem units,
              RasterDays& days) {
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const std::size_t c = variableComponent[v];
        if (c < firstComponent || c >= firstComponent + componentsDone) continue;
        const LayerValues layer{static_cast<OutputVariable>(v), units, false};
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const bool noStation = inputs[i].sets[outputVariables[v].quantity] == 0;
            fillCells(cells, first, count, out[i][c], noStation, layer, days.layers[i][v]);
        }
    }
}

// Under the weighting: every component of the days, a thousand cells at a
// time, so that each cell's weights serve every day and component while
// they are in the cache.
void weighDays(const RasterCells& cells, const MonthModel& model, std::span<const DayInputs> inputs,
               UnitSystem units, RasterDays& days) {
    const EstimationPoints& all = cells.points;
    // Many tiles to a call, so that the cost of each call is spread thin.
    constexpr std::size_t pointsAtOnce = 16 * weighedTile;
    const std::size_t buffers = componentCount * inputs.size();
    days.means.resize(buffers * pointsAtOnce);
    std::vector<ComponentPointers> out(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (std::size_t c = 0; c < componentCount; ++c)
            out[i][c] = days.means.data() + (i * componentCount + c) * pointsAtOnce;
    for (std::size_t first = 0; first < all.count; first += pointsAtOnce) {
        const std::size_t count = std::min(pointsAtOnce, all.count - first);
        const EstimationPoints tile = slicePoints(all, first, count);
        estimateDays(tile, model, inputs, out);
        fillDays(cells, inputs, out, first, count, 0, componentCount, units, days);
    }
}

// Room for the layers of `count` days, and their standard errors: one
// block, whose cells all hold the fill value at first. The cells outside the
// state keep it for good, as only those inside are ever written.
void holdLayers(const RasterGeometry& geometry, std::size_t count, bool withErrors,
                RasterDays& days) {
    const std::size_t cells = geometry.cellCount();
    const std::size_t layerCount = (withErrors ? 2 : 1) * count * outputVariableCount;
    if (days.held.size() < layerCount * cells)
        days.held.assign(layerCount * cells, fileFloat(fillValue));
    days.layers.resize(count);
    days.errors.resize(withErrors ? count : 0);
    FileFloat* next = days.held.data();
    for (std::vector<RasterLayers>* kind : {&days.layers, &days.errors}) {
        for (RasterLayers& day : *kind) {
            for (std::span<FileFloat>& layer : day) {
                layer = {next, cells};
                next += cells;
            }
        }
    }
}

}  // namespace

std::size_t weighedDaysAtOnce(const RasterGeometry& geometry) {
    // Two sets of days are held, one made while the other is written: four
    // days at 0.01 degree and coarser (42 MB at 0.01 degree), two at 0.005
    // degree (84 MB). Beyond four days the weights' share of the time is small.
    constexpr std::size_t budget = std::size_t{90} << 20;
    const std::size_t dayBytes = geometry.cellCount() * outputVariableCount * sizeof(FileFloat);
    return std::clamp<std::size_t>(budget / (2 * dayBytes), 1, 4);
}

std::size_t rasterDay(const RasterCells& cells, const ObservationSet& observations,
                      const UsedStations& used, std::size_t day, UnitSystem units, RasterDays& days,
                      const MonthModel* model, bool withErrors) {
    if (days.first <= day && day < days.first + days.count) return day - days.first;
    const MonthModel inverseDistance;
    if (model == nullptr) model = &inverseDistance;
    const bool kriging = model->options.method == Method::kriging;
    withErrors = withErrors && kriging;
    const std::size_t count =
        std::min(kriging ? krigedDaysAtOnce : weighedDaysAtOnce(cells.geometry),
                 observations.dayCount - day);
    days.first = day;
    days.count = count;
    holdLayers(cells.geometry, count, withErrors, days);
    std::vector<DayInputs> inputs(count);
    for (std::size_t i = 0; i < count; ++i)
        inputs[i] = {day + i, used.sets[day + i], stationValuesOfDay(observations, day + i)};
    if (!kriging) {
        weighDays(cells, *model, inputs, units, days);
        return 0;
    }

    // Kriging goes a component at a time over all the cells for several
    // days, which share covariances, and its standard errors are kept for
    // the whole raster.
    const std::size_t n = cells.points.count;
    days.means.resize((withErrors ? 2 : 1) * count * n);
    std::vector<ComponentPointers> out(count), spread(withErrors ? count : 0);
    for (std::size_t c = 0; c < componentCount; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = {};
            out[i][c] = days.means.data() + i * n;
            if (!withErrors) continue;
            spread[i] = {};
            spread[i][c] = days.means.data() + (count + i) * n;
        }
        estimateDays(cells.points, *model, inputs, out, spread);
        fillDays(cells, inputs, out, 0, n, c, 1, units, days);
        for (std::size_t v = 0; withErrors && v < outputVariableCount; ++v) {
            if (variableComponent[v] != c) continue;
            const LayerValues layer{static_cast<OutputVariable>(v), units, true};
            for (std::size_t i = 0; i < count; ++i) {
                const bool noStation = inputs[i].sets[outputVariables[v].quantity] == 0;
                fillCells(cells, 0, n, spread[i][c], noStation, layer, days.errors[i][v]);
            }
        }
    }
    return 0;
}

}  // namespace obsgrid
