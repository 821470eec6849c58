/*
 * Places estimation points, fits the month model and estimates values at the points by inverse
 * distance or by kriging. placePoints precomputes what the chosen method needs, and fitMonthModel
 * fits each day's latitude lines under the trend, plus a variogram per component for kriging.
 * estimateDays then weighs residuals from the day's line, weighing each group of items that share
 * a station set and a variogram in one call, and adds the line back afterwards. The points also
 * carry a small mutable cache of kriging standard errors, which calls on the same points share.
 */
#include "grid/estimation.h"

#include <algorithm>
#include <vector>

#include "grid/kriging.h"
#include "grid/plane.h"

namespace obsgrid {

namespace {

// Inverse distance uses neither the variogram nor standard errors, so the error pointers are left
// untouched.
void weighInverseDistance(const EstimationPoints& points, const Variogram&, StationSet set,
                          std::span<const StationValues* const> values,
                          std::span<double* const> means, std::span<double* const>) {
    weightedMeans({points.lon, points.lat, &points.stations, points.snapDistanceSquared}, set,
                  values, means);
}

// The standard errors of a set and a variogram at the points, worked out
// once for as long as they are among the last few asked for.
const float* standardErrorsOf(const EstimationPoints& points, const KrigingSystem& system,
                              StationSet set, const Variogram& variogram) {
    // The cache lives in the points and is kept with the most recently used entry first; a hit is
    // rotated to the front, so a hit at position 2 of A B C D leaves C A B D.
    auto& recent = points.recentStandardErrors;
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (recent[i].set != set || !(recent[i].variogram == variogram)) continue;
        std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                    recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return recent.front().values.data();
    }
    constexpr std::size_t kept = 12;
    // At twelve entries the least recently used one, at the back, is dropped before the new entry
    // goes in at the front.
    if (recent.size() == kept) recent.pop_back();
    recent.insert(recent.begin(), {set, variogram, LargeVector<float>(points.count)});
    krigeStandardErrors(system, points.distanceKm.data(), points.count,
                        recent.front().values.data());
    return recent.front().values.data();
}

// The system is solved once for the set and the variogram; each point then
// costs a covariance per station.
void weighKriging(const EstimationPoints& points, const Variogram& variogram, StationSet set,
                  std::span<const StationValues* const> values, std::span<double* const> means,
                  std::span<double* const> errors) {
    const KrigingSystem system = krigingSystem(points.stationDistanceKm, set, variogram);
    krigeValues(system, points.distanceKm.data(), points.count, values, means);
    const float* spread = nullptr;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Standard errors depend on the system, the set and the points but not on the values, so
        // they are fetched at most once and copied to every component that asks for them.
        if (errors[k] == nullptr) continue;
        if (spread == nullptr) spread = standardErrorsOf(points, system, set, variogram);
        std::copy_n(spread, points.count, errors[k]);
    }
}

}  // namespace

// Fills the full station-by-station matrix, diagonal included, with distances on the plane that
// networkPlane fits to the station table.
StationDistances stationDistances(const StationTable& stations) {
    const Plane plane = networkPlane(stations);
    StationDistances d;
    for (std::size_t s = 0; s < stationCount; ++s)
        for (std::size_t t = 0; t < stationCount; ++t)
            d[s][t] =
                plane.distance(stations[s][0], stations[s][1], stations[t][0], stations[t][1]);
    return d;
}

EstimationPoints placePoints(std::span<const double> lon, std::span<const double> lat,
                             const StationTable& stations, double snapDistanceSquared,
                             Method method) {
    // Copies the coordinates into owned vectors and hands over to the overload below.
    return placePoints(LargeVector<double>(lon.begin(), lon.end()),
                       LargeVector<double>(lat.begin(), lat.end()), stations, snapDistanceSquared,
                       method);
}

EstimationPoints placePoints(LargeVector<double> lon, LargeVector<double> lat,
                             const StationTable& stations, double snapDistanceSquared,
                             Method method) {
    EstimationPoints p;
    p.count = lon.size();
    p.ownLat = std::move(lat);
    p.lat = p.ownLat;
    // Inverse distance needs the coordinates, the station table and the snap distance. Kriging
    // keeps only the latitudes, at which trend lines are evaluated, and the distance from each
    // point to each station.
    if (method == Method::inverseDistance) {
        p.ownLon = std::move(lon);
        p.lon = p.ownLon;
        p.stations = stations;
        p.snapDistanceSquared = snapDistanceSquared;
        return p;
    }
    const Plane plane = networkPlane(stations);
    p.stationDistanceKm = stationDistances(stations);
    // Distances are stored as floats, station-major: with 100 points, the distance from station 2
    // to point 5 sits at index 2 * 100 + 5 = 205.
    p.distanceKm.resize(stationCount * p.count);
    for (std::size_t s = 0; s < stationCount; ++s)
        for (std::size_t i = 0; i < p.count; ++i)
            p.distanceKm[s * p.count + i] = static_cast<float>(
                plane.distance(lon[i], p.lat[i], stations[s][0], stations[s][1]));
    return p;
}

// The slice views the coordinates of `all` without copying them, so `all` must outlive the slice;
// distances are not carried over.
EstimationPoints slicePoints(const EstimationPoints& all, std::size_t first, std::size_t count) {
    EstimationPoints p;
    p.count = count;
    p.lat = all.lat.subspan(first, count);
    p.lon = all.lon.subspan(first, count);
    p.stations = all.stations;
    p.snapDistanceSquared = all.snapDistanceSquared;
    return p;
}

// Returns nothing when the model is complete, or else the first component whose variogram could
// not be fitted. The options and stations are stored before any early return.
std::optional<Component> fitMonthModel(const ObservationSet& observations,
                                       const StationTable& stations, const UsedStations& used,
                                       EstimationOptions options, MonthModel& model) {
    model.options = options;
    model.stations = stations;
    // Methods that need no valid observations fit nothing further, and the model's lines and
    // variograms are not touched.
    if (!options.needsValidObservations()) return std::nullopt;
    const StationDistances distances = stationDistances(stations);
    std::array<MonthOfValues, componentCount> months;
    for (std::size_t c = 0; c < componentCount; ++c) months[c].dayCount = observations.dayCount;
    for (std::size_t j = 0; j < observations.dayCount; ++j) {
        const DayValues values = stationValuesOfDay(observations, j);
        for (std::size_t c = 0; c < componentCount; ++c) {
            const StationSet set = used.sets[j][componentQuantity[c]];
            LatitudeLine& line = model.lines[j][c];
            // Each line is reset first, so without the trend, or for quantities without one, the
            // day's residuals are taken from an empty line.
            line = {};
            if (options.trend && hasTrend(componentQuantity[c]))
                line = fitLatitudeLine(stations, set, values[c]);
            // Each component's month gathers the day's set and residuals, and its variogram is
            // then fitted to the whole month pooled.
            months[c].sets[j] = set;
            months[c].values[j] = residualsFromLine(line, stations, set, values[c]);
        }
    }
    // Inverse distance stops once the lines are fitted.
    if (options.method != Method::kriging) return std::nullopt;
    for (std::size_t c = 0; c < componentCount; ++c) {
        const std::optional<Variogram> v = fitVariogram(distances, months[c]);
        if (!v) return static_cast<Component>(c);
        model.variograms[c] = *v;
    }
    return std::nullopt;
}

// Puts each output variable's variogram, taken from its component, into the variable's units.
VariableVariograms variableVariograms(const MonthModel& model) {
    VariableVariograms v;
    for (std::size_t k = 0; k < outputVariableCount; ++k)
        v[k] = variogramInUnits(static_cast<OutputVariable>(k),
                                model.variograms[variableComponent[k]]);
    return v;
}

WeighingMethod weighingMethod(Method method) {
    return method == Method::kriging ? weighKriging : weighInverseDistance;
}

void estimateDays(const EstimationPoints& points, const MonthModel& model,
                  std::span<const DayInputs> days, std::span<const ComponentPointers> means,
                  std::span<const ComponentPointers> errors) {
    const WeighingMethod weigh = weighingMethod(model.options.method);
    // What is weighed, day after day and component after component: under
    // the trend the temperatures are weighed as residuals from the day's line.
    struct Item {
        std::size_t day;  // among `days`
        std::size_t component;
        StationSet set;
        bool lined;
        StationValues residuals;
    };
    std::vector<Item> items;
    items.reserve(days.size() * componentCount);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayInputs& d = days[i];
        for (std::size_t c = 0; c < componentCount; ++c) {
            // Components without an output pointer are skipped. item.day indexes `days`, while
            // d.day is the day of the month that the stored line belongs to.
            if (means[i][c] == nullptr) continue;
            const StationSet set = d.sets[componentQuantity[c]];
            const bool lined = model.options.trend && hasTrend(componentQuantity[c]);
            items.push_back(
                {i, c, set, lined,
                 lined ? residualsFromLine(model.lines[d.day][c], model.stations, set, d.values[c])
                       : d.values[c]});
        }
    }
    // Items that share a set and a variogram share their weights.
    std::vector<bool> done(items.size());
    std::vector<const StationValues*> group;
    std::vector<double*> out, err;
    group.reserve(items.size());
    out.reserve(items.size());
    err.reserve(items.size());
    // The first unhandled item opens a group and takes every later unhandled item with the same
    // set and an equal variogram. For example, two days with the same stations for one component
    // are weighed in a single call.
    for (std::size_t a = 0; a < items.size(); ++a) {
        if (done[a]) continue;
        const StationSet set = items[a].set;
        const Variogram& variogram = model.variograms[items[a].component];
        group.clear();
        out.clear();
        err.clear();
        for (std::size_t b = a; b < items.size(); ++b) {
            const Item& item = items[b];
            if (done[b] || item.set != set || !(model.variograms[item.component] == variogram))
                continue;
            done[b] = true;
            group.push_back(&item.residuals);
            out.push_back(means[item.day][item.component]);
            // An empty errors span gives null pointers, so no standard errors are worked out.
            err.push_back(errors.empty() ? nullptr : errors[item.day][item.component]);
        }
        // An empty set is never weighed; its outputs keep whatever they held, and the loop below
        // adds no line to them.
        if (set != 0) weigh(points, variogram, set, group, out, err);
    }
    for (const Item& item : items) {
        if (!item.lined || item.set == 0) continue;
        const LatitudeLine& line = model.lines[days[item.day].day][item.component];
        double* m = means[item.day][item.component];
        // The residual estimate plus the day's line at each point's latitude gives the estimate of
        // the value itself.
        for (std::size_t p = 0; p < points.count; ++p) m[p] = line.at(points.lat[p]) + m[p];
    }
}

// Wraps the single day in spans of one; a null errors pointer becomes an empty span.
void estimateDay(const EstimationPoints& points, const MonthModel& model, std::size_t day,
                 const std::array<StationSet, quantityCount>& sets, const DayValues& values,
                 const ComponentPointers& means, const ComponentPointers* errors) {
    const DayInputs inputs{day, sets, values};
    estimateDays(points, model, {&inputs, 1}, {&means, 1},
                 errors != nullptr ? std::span<const ComponentPointers>(errors, 1)
                                   : std::span<const ComponentPointers>());
}

}  // namespace obsgrid
