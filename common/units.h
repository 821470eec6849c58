#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/quantities.h"

namespace obsgrid {

// The units the NetCDF files, the cross-validation and the stations'
// GeoJSON are written in. The VTK files keep their fixed units.
enum class UnitSystem : std::size_t {
    us,  // as the report gives them: degF, mile/hour, in, %
    si,  // degC, m s-1, mm, %
};
inline constexpr std::size_t unitSystemCount = 2;

// The name the --units option and the files' units_system attribute give it.
inline constexpr std::array<std::string_view, unitSystemCount> unitSystemNames = {"us", "si"};

// How a variable's value in the report's units becomes one in a system's:
// (value - zero) * scale.
struct UnitConversion {
    std::string_view units;  // as UDUNITS writes them
    double zero;
    double scale;
};

inline constexpr std::array<std::array<UnitConversion, outputVariableCount>, unitSystemCount>
    unitConversions = {{
        {{
            {"degF", 0.0, 1.0},
            {"degF", 0.0, 1.0},
            {"%", 0.0, 1.0},
            {"in", 0.0, 1.0},
            {"mile/hour", 0.0, 1.0},
            {"mile/hour", 0.0, 1.0},
        }},
        {{
            {"degC", 32.0, 5.0 / 9.0},
            {"degC", 32.0, 5.0 / 9.0},
            {"%", 0.0, 1.0},
            {"mm", 0.0, 25.4},
            {"m s-1", 0.0, 0.44704},
            {"m s-1", 0.0, 0.44704},
        }},
    }};

// The wind speed as the report gives it is measured as the wind components are.
inline constexpr OutputVariable windSpeedMeasure = eastwardWindVariable;

inline const UnitConversion& conversion(UnitSystem system, OutputVariable v) {
    return unitConversions[static_cast<std::size_t>(system)][v];
}

inline std::string_view unitsOf(UnitSystem system, OutputVariable v) {
    return conversion(system, v).units;
}

// A value (a temperature, a speed, an amount) in the report's units, in
// double precision, in the system's; before any narrowing to float.
inline double inSystem(UnitSystem system, OutputVariable v, double value) {
    if (system == UnitSystem::us) return value;
    const UnitConversion& c = conversion(system, v);
    return (value - c.zero) * c.scale;
}

// A difference or a spread of values (an error, a bias, a standard error)
// scales but never shifts: a temperature difference of 9 degF is 5 degC.
inline double spreadInSystem(UnitSystem system, OutputVariable v, double spread) {
    if (system == UnitSystem::us) return spread;
    return spread * conversion(system, v).scale;
}

// A variance (a variogram's nugget or sill) takes the scale squared.
inline double varianceInSystem(UnitSystem system, OutputVariable v, double variance) {
    if (system == UnitSystem::us) return variance;
    const double scale = conversion(system, v).scale;
    return variance * (scale * scale);
}

}  // namespace obsgrid
