#pragma once

#include <array>
#include <cstddef>

#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/station_sets.h"
#include "grid/weighting.h"

namespace obsgrid {

// The six values weighted at a point: the wind vector's x and y, then the
// four scalars, in the grid file's order.
enum Component : std::size_t {
    windX,
    windY,
    airTempValue,
    soilTempValue,
    humidityValue,
    precipValue
};
inline constexpr std::size_t componentCount = 6;
inline constexpr std::array<Quantity, componentCount> componentQuantity = {
    wind, wind, airTemp, soilTemp, humidity, precipitation};

// The component each variable of the NetCDF files is made of.
inline constexpr std::array<Component, outputVariableCount> variableComponent = {
    airTempValue, soilTempValue, humidityValue, precipValue, windX, windY};

using DayValues = std::array<StationValues, componentCount>;

// Every station's six values of one day, as the report gave them.
DayValues stationValuesOfDay(const ObservationSet& observations, std::size_t day);

// The means of the six components of one day at every point, each over the
// stations its quantity uses that day; quantities that use the same
// stations are weighed together. A component whose set is empty is left
// as it is, for the caller to fill.
void dailyMeans(const PointWeights& points, const std::array<StationSet, quantityCount>& sets,
                const DayValues& values, const std::array<double*, componentCount>& means);

}  // namespace obsgrid
