/*
 * Assembles the gridded month as one netCDF classic dataset and writes the encoded bytes to `out`
 * at the end. The coordinates and their cell bounds come from cellCorners, which extrapolates the
 * grid one point outwards and averages each four neighbouring points. dailyVariable flattens each
 * daily quantity day by day, then row by row, to match time being the record dimension. Under
 * kriging one more dimension is appended, and the standard errors and variograms follow the
 * station counts. The Dimension enumerators index the dimension list and must keep its order.
 */
#include "netcdf/time_series_file.h"

#include "netcdf/classic_format.h"

namespace obsgrid {

namespace {

using netcdf::Attribute;
using netcdf::Type;
using netcdf::Variable;

// `variogramParameter` is the last enumerator because its dimension is appended only under
// kriging; keeping it last leaves every other index unchanged whether or not it is present.
enum Dimension : std::size_t { time, depth, y, x, nv, nv4, variogramParameter };

// A daily field's dimensions: the soil temperature on its depth axis.
std::vector<std::size_t> dailyDimensions(OutputVariable v) {
    return v == soilTempVariable ? std::vector<std::size_t>{time, depth, y, x}
                                 : std::vector<std::size_t>{time, y, x};
}

// A daily field: the day's 120 values in row (south to north), column
// (west to east) order, record after record.
Variable dailyVariable(Variable variable, std::size_t dayCount, const DailyGrid<float>& grid) {
    // Soil temperature's depth axis has length 1, so every quantity holds the same number of
    // values: one grid per day.
    variable.values.reserve(dayCount * gridRows * gridColumns);
    for (std::size_t j = 0; j < dayCount; ++j)
        for (const auto& row : grid[j])
            for (const float value : row) variable.values.push_back(value);
    return variable;
}

}  // namespace

// Example on a regular grid whose first points are lon 20 and 21, lat 10 and 11. The extended row
// and column add points at lon 19 and lat 9. The first cell's south-west corner is then the mean
// of (19,9), (20,9), (19,10) and (20,10), which is (19.5, 9.5).
CellCorners cellCorners(const GridFields& fields) {
    // The points, extended by one row and column on every side: [r + 1][c + 1].
    std::array<std::array<std::array<double, 2>, gridColumns + 2>, gridRows + 2> p{};
    for (std::size_t r = 0; r < gridRows; ++r)
        for (std::size_t c = 0; c < gridColumns; ++c)
            for (std::size_t k = 0; k < 2; ++k) p[r + 1][c + 1][k] = fields.positions[r][c][k];
    const std::size_t lastRow = gridRows + 1, lastColumn = gridColumns + 1;
    // Only the original columns are extended here. Their end rows exist already, so each new row
    // is extrapolated from the two rows next to it.
    for (std::size_t c = 1; c < lastColumn; ++c) {
        for (std::size_t k = 0; k < 2; ++k) {
            p[0][c][k] = 2 * p[1][c][k] - p[2][c][k];
            p[lastRow][c][k] = 2 * p[lastRow - 1][c][k] - p[lastRow - 2][c][k];
        }
    }
    // This loop runs over all rows, including the two new ones, so the four outer corner points of
    // the extended grid are extrapolated from the already extended rows. That is why the rows must
    // be extended first.
    for (std::size_t r = 0; r <= lastRow; ++r) {
        for (std::size_t k = 0; k < 2; ++k) {
            p[r][0][k] = 2 * p[r][1][k] - p[r][2][k];
            p[r][lastColumn][k] = 2 * p[r][lastColumn - 1][k] - p[r][lastColumn - 2][k];
        }
    }
    // The corner between extended rows i, i + 1 and columns l, l + 1.
    const auto corner = [&](std::size_t i, std::size_t l) {
        std::array<double, 2> at;
        for (std::size_t k = 0; k < 2; ++k)
            at[k] = (p[i][l][k] + p[i][l + 1][k] + p[i + 1][l][k] + p[i + 1][l + 1][k]) / 4;
        return at;
    };
    CellCorners corners;
    for (std::size_t r = 0; r < gridRows; ++r) {
        for (std::size_t c = 0; c < gridColumns; ++c) {
            // Point (r, c) is p[r + 1][c + 1]: south-west, south-east, north-east, north-west.
            corners[r][c] = {corner(r, c), corner(r, c + 1), corner(r + 1, c + 1),
                             corner(r + 1, c)};
        }
    }
    return corners;
}

void writeTimeSeriesFile(TextOut& out, const cf::FileDescription& description, std::size_t dayCount,
                         const GridFields& fields, const VariableGrids& variables,
                         const UsedStations& used, const GridStandardErrors* errors,
                         const VariableVariograms* variograms) {
    const EstimationOptions estimation = description.estimation;
    // The method picks the title and decides whether the variogram dimension, the standard errors
    // and the variograms are written.
    const bool kriging = estimation.method == Method::kriging;
    netcdf::Dataset d;
    d.recordCount = dayCount;
    d.dimensions = {{"time", 0},        {"depth", 1}, {"y", gridRows},
                    {"x", gridColumns}, {"nv", 2},    {"nv4", 4}};
    // Appended after `nv4` so that its index matches `variogramParameter`.
    if (kriging) d.dimensions.push_back({"variogram_parameter", 3});
    d.attributes = cf::globalAttributes(
        description,
        kriging ? "Daily station observations gridded by ordinary kriging"
                : "Daily station observations gridded by inverse squared distance weighting",
        "The month as a time series", cf::methodAttributes(description, true));

    Variable lat{"lat",
                 Type::float32,
                 {y, x},
                 {{"long_name", "latitude"},
                  {"standard_name", "latitude"},
                  {"units", "degrees_north"},
                  {"bounds", "lat_bnds"}}};
    Variable lon{"lon",
                 Type::float32,
                 {y, x},
                 {{"long_name", "longitude"},
                  {"standard_name", "longitude"},
                  {"units", "degrees_east"},
                  {"bounds", "lon_bnds"}}};
    Variable latBounds{"lat_bnds", Type::float32, {y, x, nv4}, {}};
    Variable lonBounds{"lon_bnds", Type::float32, {y, x, nv4}, {}};
    // Corners are computed in double and narrowed to float only as they are stored, so the
    // averaging does not lose float precision.
    const CellCorners corners = cellCorners(fields);
    for (std::size_t r = 0; r < gridRows; ++r) {
        for (std::size_t c = 0; c < gridColumns; ++c) {
            // Index 0 is longitude and index 1 is latitude. The four corners follow in the order
            // cellCorners gives: south-west, south-east, north-east, north-west.
            lon.values.push_back(fields.positions[r][c][0]);
            lat.values.push_back(fields.positions[r][c][1]);
            for (const auto& corner : corners[r][c]) {
                lonBounds.values.push_back(static_cast<float>(corner[0]));
                latBounds.values.push_back(static_cast<float>(corner[1]));
            }
        }
    }

    d.variables = cf::timeVariables(description.month, description.epoch, dayCount, time, nv);
    for (Variable* v : {&lat, &lon, &latBounds, &lonBounds}) d.variables.push_back(std::move(*v));
    d.variables.push_back(cf::crsVariable(false));
    for (Variable& v : cf::depthVariables(depth, nv)) d.variables.push_back(std::move(v));
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const auto variable = static_cast<OutputVariable>(v);
        d.variables.push_back(dailyVariable(
            {std::string(outputVariables[v].name), Type::float32, dailyDimensions(variable),
             cf::variableAttributes(variable, description.units, "lon lat", true, estimation)},
            dayCount, variables.values[v]));
    }
    // The station counts come between the fields and any kriging output, which fixes their place
    // in the file.
    for (Variable& v : cf::stationCountVariables(used, dayCount, time))
        d.variables.push_back(std::move(v));
    // Under kriging `errors` and `variograms` are dereferenced, so both must be given.
    if (kriging) {
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            const auto variable = static_cast<OutputVariable>(v);
            d.variables.push_back(
                dailyVariable(cf::standardErrorVariable(variable, description.units,
                                                        dailyDimensions(variable), "lon lat"),
                              dayCount, errors->values[v]));
        }
        for (std::size_t v = 0; v < outputVariableCount; ++v)
            d.variables.push_back(cf::variogramVariable(static_cast<OutputVariable>(v),
                                                        description.units, (*variograms)[v],
                                                        dayCount, time, variogramParameter));
    }
    // The whole dataset is encoded in memory and then written with one call.
    const std::string bytes = netcdf::encodeClassic(d);
    out.write(bytes.data(), bytes.size());
}

}  // namespace obsgrid
