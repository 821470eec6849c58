#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "common/quantities.h"

namespace obsgrid {

// What the month says of one station, in the run's units, for the map of
// the network: where it is thin, and which stations disagree with their
// neighbours.
struct StationStatistics {
    std::size_t days = 0;  // the day lines of its own block
    // of each variable's valid observations: how many, their mean (none
    // where there are none), and for precipitation their total
    std::array<std::size_t, outputVariableCount> valid{};
    std::array<std::optional<double>, outputVariableCount> mean{};
    std::optional<double> precipitationTotal;
    // from the leave-one-out cross-validation, when it was run: the root
    // mean square error and the bias of the station's predictions (none
    // where it has no row)
    bool crossValidated = false;
    std::array<std::optional<double>, outputVariableCount> rootMeanSquareError{};
    std::array<std::optional<double>, outputVariableCount> bias{};
};

}  // namespace obsgrid
