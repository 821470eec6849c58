#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/limits.h"

namespace obsgrid {

// The five gridded quantities, in the grid file's order of attributes. The
// wind's two components count as one quantity.
enum Quantity : std::size_t { wind, airTemp, soilTemp, humidity, precipitation };
inline constexpr std::size_t quantityCount = 5;

struct QuantityInfo {
    std::string_view name;  // as the grid file names the attribute
    // the fields of a day line it needs (counted from 0); the second is
    // used only when fieldCount is 2
    std::size_t fieldCount;
    std::array<std::size_t, 2> fields;
};

inline constexpr std::array<QuantityInfo, quantityCount> quantityInfo = {{
    {"WindVector", 2, {1, 2}},
    {"AirTemp", 1, {6, 0}},
    {"SoilTemp", 1, {14, 0}},
    {"Humidity", 2, {7, 8}},
    {"Precipitation", 1, {10, 0}},
}};

// What happens to an observation that is not valid: a value that no line
// provided, or one flagged "M".
enum class MissingValues {
    gridAsRead,  // every station takes part; values no line provided read as 0
    leaveOut,    // each quantity is gridded from its valid observations only
};

// The six variables of the NetCDF files and the cross-validation, in their
// order: the four scalars, then the wind in miles per hour as eastward and
// northward components.
enum OutputVariable : std::size_t {
    airTempVariable,
    soilTempVariable,
    humidityVariable,
    precipitationVariable,
    eastwardWindVariable,
    northwardWindVariable
};
inline constexpr std::size_t outputVariableCount = 6;

// Their units are the run's unit system's (common/units.h).
struct OutputVariableInfo {
    std::string_view name;
    Quantity quantity;
};

inline constexpr std::array<OutputVariableInfo, outputVariableCount> outputVariables = {{
    {"AirTemp", airTemp},
    {"SoilTemp", soilTemp},
    {"Humidity", humidity},
    {"Precipitation", precipitation},
    {"EastwardWind", wind},
    {"NorthwardWind", wind},
}};

// A variable's value from the mean (or station value) of the component it
// is made of, in the report's units: the scalars as they are, the winds in
// miles per hour.
inline double inVariableUnits(OutputVariable v, double component) {
    if (v == eastwardWindVariable) return eastwardWind(component);
    if (v == northwardWindVariable) return northwardWind(component);
    return component;
}

// A spread (a standard error) of a variable from that of its component:
// scaled as the variable is, never shifted or mirrored.
inline double standardErrorInUnits(OutputVariable v, double spread) {
    return v == eastwardWindVariable || v == northwardWindVariable ? spread * windScale : spread;
}

}  // namespace obsgrid
