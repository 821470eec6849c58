#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/units.h"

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

// A station's value of a component on a day, as the report gave it: a
// field of the day line, or a quantity derived from two.
inline double componentValue(const ObservationSet& o, std::size_t s, std::size_t j, Component c) {
    const auto field = [&](Quantity q) { return fieldValue(o, s, j, quantityInfo[q].fields[0]); };
    switch (c) {
        case windX:
            return o.windVector[s][j][0];
        case windY:
            return o.windVector[s][j][1];
        case airTempValue:
            return field(airTemp);
        case soilTempValue:
            return field(soilTemp);
        case humidityValue:
            return o.avgHumidity[s][j];
        case precipValue:
            return field(precipitation);
    }
    return 0.0;
}

// The station's own observation of an output variable on a day, in the
// variable's units, and whether it is valid.
struct StationObservation {
    double value;
    bool valid;
};

// The wind as the report gives it, which the station file holds besides:
// the speed and the direction, each a field of the day line.
struct ReportedWindField {
    std::string_view name;
    std::size_t field;
    bool isSpeed;  // or else a direction, in degrees whatever the units
};
inline constexpr std::array<ReportedWindField, 2> reportedWindFields = {{
    {"WindSpeed", quantityInfo[wind].fields[0], true},
    {"WindFromDirection", quantityInfo[wind].fields[1], false},
}};

// A reported wind value, as the report gives it, in `units`.
inline double reportedWindInSystem(UnitSystem units, const ReportedWindField& f, double value) {
    return f.isSpeed ? inSystem(units, windSpeedMeasure, value) : value;
}

inline StationObservation reportedWind(const ObservationSet& o, std::size_t s, std::size_t j,
                                       const ReportedWindField& f) {
    return {fieldValue(o, s, j, f.field), isValidValue(o, s, j, f.field)};
}

inline StationObservation stationObservation(const ObservationSet& o, std::size_t s, std::size_t j,
                                             OutputVariable v) {
    return {inVariableUnits(v, componentValue(o, s, j, variableComponent[v])),
            o.valid[s][j][outputVariables[v].quantity]};
}

}  // namespace obsgrid
