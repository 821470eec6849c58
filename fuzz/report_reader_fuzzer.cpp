// Feeds arbitrary bytes to the report reader through an in-memory stream and,
// when they read as a report, runs the rest of the conversion in memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "grid/cross_validation.h"
#include "grid/estimation.h"
#include "grid/field_check.h"
#include "grid/geography.h"
#include "grid/interpolation.h"
#include "grid/raster.h"
#include "input/report_reader.h"
#include "netcdf/station_series_file.h"
#include "netcdf/time_series_file.h"
#include "vtk/grid_file.h"
#include "vtk/station_file.h"

namespace {

// The size limit keeps each run short. Returning -1 for a larger input tells libFuzzer to leave it
// out of the corpus.
constexpr std::size_t maxInputSize = 256 * 1024;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputSize) return -1;
    obsgrid::StringIn in(std::string_view(reinterpret_cast<const char*>(data), size));
    obsgrid::StringOut messages;
    auto observations = std::make_unique<obsgrid::ObservationSet>();
    // A fresh copy each time, so nothing read from one input carries over to the next.
    obsgrid::StationTable stations = obsgrid::initialStationLocations;

    // Odd sizes leave missing values out, even ones grid them as read.
    const auto treatment =
        size % 2 == 1 ? obsgrid::MissingValues::leaveOut : obsgrid::MissingValues::gridAsRead;
    const obsgrid::ReadResult result =
        obsgrid::readObservations(in, *observations, stations, messages, treatment);
    if (result != obsgrid::ReadResult::ok) {
        // A failed read must have said why: its message must be in the collected messages.
        require(messages.text.find("Error:  ") != std::string::npos,
                "a failure without its message");
        return 0;
    }
    require(observations->dayCount <= obsgrid::maxDays, "more days than a block holds");
    for (const auto& station : stations) require(station[2] == 0.0, "a height left after reading");

    auto fields = std::make_unique<obsgrid::GridFields>();
    auto netcdfGrids = std::make_unique<obsgrid::VariableGrids>();
    const obsgrid::UsedStations used = obsgrid::usedStations(*observations, treatment);
    obsgrid::interpolateGrid(*observations, stations, obsgrid::stateEdges, used, *fields,
                             netcdfGrids.get());
    const auto rows = obsgrid::crossValidate(*observations, stations, used);
    // For each station and day, a row is allowed for each of at most six variables.
    require(rows.size() <= obsgrid::stationCount * observations->dayCount * 6,
            "more cross-validation rows than observations");
    for (const auto& row : rows)
        require(observations
                    ->valid[row.station][row.day][obsgrid::outputVariables[row.variable].quantity],
                "a cross-validation row for an observation that is not valid");
    // Kriging, with the trend on every other size: a fitted model, or the
    // overflow the run reports; standard errors never negative or NaN
    // where the values are finite.
    {
        // The trend is on for sizes whose remainder by 4 is 0 or 1: size 5 gives remainder 1, so
        // its trend is on, and being odd it also leaves missing values out above.
        const obsgrid::EstimationOptions options{obsgrid::Method::kriging, size % 4 < 2};
        const obsgrid::UsedStations valid =
            obsgrid::usedStations(*observations, obsgrid::MissingValues::leaveOut);
        obsgrid::MonthModel model;
        if (!obsgrid::fitMonthModel(*observations, stations, valid, options, model)) {
            auto kriged = std::make_unique<obsgrid::GridFields>();
            auto krigedGrids = std::make_unique<obsgrid::VariableGrids>();
            auto errors = std::make_unique<obsgrid::GridStandardErrors>();
            obsgrid::interpolateGrid(*observations, stations, obsgrid::stateEdges, valid, *kriged,
                                     krigedGrids.get(), obsgrid::UnitSystem::us, &model,
                                     errors.get());
            // Standard errors are checked only where every kriged value is finite; the fill value
            // marks a cell without one.
            if (!obsgrid::findNonFiniteValue(*kriged, observations->dayCount, krigedGrids.get())) {
                for (const auto& variable : errors->values)
                    for (std::size_t j = 0; j < observations->dayCount; ++j)
                        for (const auto& row : variable[j])
                            for (const float e : row)
                                require((!std::isnan(e) && e >= 0) || e == obsgrid::fillValue,
                                        "a standard error that is NaN or negative");
            }
            for (const auto& row : obsgrid::crossValidate(*observations, stations, valid,
                                                          obsgrid::UnitSystem::us, options))
                require(!(row.standardError < 0), "a negative standard error");
        }
    }
    // The file writers below are only given finite fields, so a non-finite field ends the run
    // here.
    if (obsgrid::findNonFiniteValue(*fields, observations->dayCount, netcdfGrids.get())) return 0;

    obsgrid::StringOut grid;
    obsgrid::writeGridFile(grid, "in", "prog", observations->dayCount, *fields);
    const std::string text = grid.text;
    // rfind with position 0 only matches at the start, so this is a prefix test.
    require(text.rfind("# vtk DataFile Version 3.0\n", 0) == 0, "grid header");
    require(endsWith(text, "\n\n"), "grid file end");
    require(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos,
            "a value that is not finite in the grid file");

    obsgrid::StringOut stationFile;
    obsgrid::writeStationFile(stationFile, "in", "prog", stations);
    require(endsWith(stationFile.text, "-88.23 40.08 0 \n"), "station file end");

    // The time series: its size grows by one record a day, and its last
    // value is the last day's count of stations with precipitation.
    const std::size_t days = observations->dayCount;
    // Needed before days - 1 is used below: with no days it would wrap round.
    if (days == 0) return 0;
    const obsgrid::cf::FileDescription description{
        {2026, 7}, {2026, 7, 1}, "obsgrid", "obsgrid in prog", treatment};
    const auto timeSeries = [&](std::size_t dayCount) {
        obsgrid::StringOut out;
        obsgrid::writeTimeSeriesFile(out, description, dayCount, *fields, *netcdfGrids, used);
        return out.text;
    };
    const std::string bytes = timeSeries(days);
    const std::size_t one = timeSeries(1).size();
    const std::size_t recordSize = timeSeries(2).size() - one;
    // The size formula is one day's file plus one record for each further day. With 3 days, for
    // example, it is the one-day size plus twice the difference between the two-day and one-day
    // files.
    require(bytes.size() == one + (days - 1) * recordSize, "time series size");
    std::uint32_t last = 0;
    // The last four bytes are read most significant first into one 32-bit value.
    for (std::size_t k = bytes.size() - 4; k < bytes.size(); ++k)
        last = last << 8 | static_cast<unsigned char>(bytes[k]);
    require(static_cast<int>(last) == used.count(days - 1, obsgrid::precipitation),
            "the time series' last value");

    // A coarse raster: every cell inside holds a finite mean or the fill value.
    if (!obsgrid::findWeighedValueBeyondFloat(*observations, used, days)) {
        // Static, so the raster is laid on the first input that gets here and every later input
        // reuses it.
        static const obsgrid::RasterCells cells =
            obsgrid::layRaster(obsgrid::stateEdges, stations, {{"5", 1}, 0.5});
        obsgrid::RasterDays held;
        // rasterDay returns the index in held.layers of the layers it filled for the last day.
        const std::size_t at =
            obsgrid::rasterDay(cells, *observations, used, days - 1, obsgrid::UnitSystem::us, held);
        for (const auto& layer : held.layers[at])
            for (const obsgrid::FileFloat v : layer)
                require(std::isfinite(obsgrid::fromFileFloat(v)),
                        "a raster value that is not finite");
    }

    // The station file holds the valid observations, or the fill value.
    if (obsgrid::findNonFiniteObservation(*observations, days)) return 0;
    obsgrid::StringOut stationSeries;
    obsgrid::writeStationSeriesFile(stationSeries, description, days, *observations, stations);
    // Only the file's opening bytes are checked here, not its contents.
    require(stationSeries.text.rfind("CDF", 0) == 0, "station file header");
    return 0;
}
