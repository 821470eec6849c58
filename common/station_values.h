#pragma once

#include <array>
#include <cstddef>

#include "common/observation_set.h"
#include "common/quantities.h"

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

// The component each of the six output variables is made of.
inline constexpr std::array<Component, outputVariableCount> variableComponent = {
    airTempValue, soilTempValue, humidityValue, precipValue, windX, windY};

// A station's value of a component on a day, as the report gave it.
inline double componentValue(const ObservationSet& o, std::size_t s, std::size_t j, Component c) {
    switch (c) {
        case windX:
            return o.windVector[s][j][0];
        case windY:
            return o.windVector[s][j][1];
        case airTempValue:
            return o.data[s][j][6];
        case soilTempValue:
            return o.data[s][j][14];
        case humidityValue:
            return o.avgHumidity[s][j];
        case precipValue:
            return o.data[s][j][10];
    }
    return 0.0;
}

}  // namespace obsgrid

namespace obsgrid {

// The station's own observation of an output variable on a day, in the
// variable's units, and whether it is valid.
struct StationObservation {
    double value;
    bool valid;
};

inline StationObservation stationObservation(const ObservationSet& o, std::size_t s, std::size_t j,
                                             OutputVariable v) {
    return {inVariableUnits(v, componentValue(o, s, j, variableComponent[v])),
            o.valid[s][j][outputVariables[v].quantity]};
}

}  // namespace obsgrid
