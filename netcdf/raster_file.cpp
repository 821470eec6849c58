/*
 * Writes a gridded month as a CF netCDF raster on a regular longitude/latitude grid, with one
 * record per day. writeRasterFile first describes the whole Dataset and writes its header and
 * fixed variables. The Dataset holds the dimensions, the global attributes, the time, axis, crs
 * and depth variables, one float layer per output variable and the station counts, plus the
 * standard errors and variograms under kriging. It then asks `day` for each day's layers, and
 * `errors` as well under kriging, and streams them through encodeRecord, so the month is never
 * built into one string.
 */
#include "netcdf/raster_file.h"

#include <memory>
#include <string>

#include "netcdf/classic_format.h"

namespace obsgrid {

namespace {

using netcdf::Type;
using netcdf::Variable;

// These dimension indices follow the order in which d.dimensions lists them below. Time has length
// 0 and so is the record dimension, and variogramParameter exists only under kriging.
enum Dimension : std::size_t { time, depth, lat, lon, nv, variogramParameter };

// A layer's dimensions: the soil temperature on its depth axis.
std::vector<std::size_t> layerDimensions(OutputVariable v) {
    // The soil temperature's layer also runs along the depth dimension of length 1.
    return v == soilTempVariable ? std::vector<std::size_t>{time, depth, lat, lon}
                                 : std::vector<std::size_t>{time, lat, lon};
}

// A coordinate variable of cell centres, and its cell edges.
std::array<Variable, 2> axis(const std::string& name, std::size_t dimension,
                             const std::string& longName, const std::string& units, double first,
                             double resolution, std::size_t count, const char* axisName) {
    Variable centres{name,
                     Type::float64,
                     {dimension},
                     {{"long_name", longName},
                      {"standard_name", longName},
                      {"units", units},
                      {"axis", axisName},
                      {"bounds", name + "_bnds"}}};
    Variable edges{name + "_bnds", Type::float64, {dimension, nv}, {}};
    // The centres sit half a cell in from each edge. For example, first -110, resolution 0.5 and
    // count 2 give centres -109.75 and -109.25, and edges -110, -109.5 and -109.5, -109.
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<double>(i);
        centres.values.push_back(first + (at + 0.5) * resolution);
        edges.values.push_back(first + at * resolution);
        edges.values.push_back(first + (at + 1) * resolution);
    }
    return {std::move(centres), std::move(edges)};
}

}  // namespace

void writeRasterFile(TextOut& out, const cf::FileDescription& description, std::size_t dayCount,
                     const RasterGeometry& g, const UsedStations& used,
                     const std::function<const RasterLayers&(std::size_t)>& day,
                     const std::function<const RasterLayers&(std::size_t)>& errors,
                     const VariableVariograms* variograms) {
    const EstimationOptions estimation = description.estimation;
    const bool kriging = estimation.method == Method::kriging;
    netcdf::Dataset d;
    d.recordCount = dayCount;
    d.dimensions = {{"time", 0}, {"depth", 1}, {"lat", g.rows}, {"lon", g.columns}, {"nv", 2}};
    if (kriging) d.dimensions.push_back({"variogram_parameter", 3});
    std::vector<netcdf::Attribute> made = cf::methodAttributes(
        description, false, " Cells whose centre lies outside the state hold the fill value.");
    for (const char* axis : {"geospatial_lon_resolution", "geospatial_lat_resolution"})
        made.push_back(netcdf::numericAttribute(axis, Type::float64, {g.resolution}));
    d.attributes = cf::globalAttributes(
        description,
        kriging ? "Daily station observations on a regular longitude/latitude raster, by ordinary "
                  "kriging"
                : "Daily station observations on a regular longitude/latitude raster, by inverse "
                  "squared distance weighting",
        "A map-ready raster", std::move(made));

    d.variables = cf::timeVariables(description.month, description.epoch, dayCount, time, nv);
    for (Variable& v :
         axis("lat", lat, "latitude", "degrees_north", g.south, g.resolution, g.rows, "Y"))
        d.variables.push_back(std::move(v));
    for (Variable& v :
         axis("lon", lon, "longitude", "degrees_east", g.west, g.resolution, g.columns, "X"))
        d.variables.push_back(std::move(v));
    d.variables.push_back(cf::crsVariable(true));
    for (Variable& v : cf::depthVariables(depth, nv)) d.variables.push_back(std::move(v));
    // firstLayer and firstError mark where the data layers and the standard errors start in
    // d.variables. The slice callback below uses them to turn a variable index back into a layer,
    // so the order in which the variables are pushed from here on must stay as it is.
    const std::size_t firstLayer = d.variables.size();
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const auto variable = static_cast<OutputVariable>(v);
        d.variables.push_back(
            {std::string(outputVariables[v].name), Type::float32, layerDimensions(variable),
             cf::variableAttributes(variable, description.units, "", true, estimation)});
    }
    for (Variable& v : cf::stationCountVariables(used, dayCount, time))
        d.variables.push_back(std::move(v));
    const std::size_t firstError = d.variables.size();
    if (kriging) {
        for (std::size_t v = 0; v < outputVariableCount; ++v)
            d.variables.push_back(
                cf::standardErrorVariable(static_cast<OutputVariable>(v), description.units,
                                          layerDimensions(static_cast<OutputVariable>(v)), ""));
        // variograms is read only under kriging.
        for (std::size_t v = 0; v < outputVariableCount; ++v)
            d.variables.push_back(cf::variogramVariable(static_cast<OutputVariable>(v),
                                                        description.units, (*variograms)[v],
                                                        dayCount, time, variogramParameter));
    }

    const std::string header = netcdf::encodeHeaderAndFixedVariables(d);
    out.write(header.data(), header.size());
    // Records stop being written once the output reports a failure.
    for (std::size_t j = 0; j < dayCount && !out.failed(); ++j) {
        const RasterLayers& layers = day(j);
        // errors is called only under kriging.
        const RasterLayers* spreads = kriging ? &errors(j) : nullptr;
        netcdf::encodeRecord(
            d, j,
            [&](std::size_t variable) {
                // An index at or past firstError picks the day's standard error layer for that
                // variable; any other index picks the data layer counted from firstLayer.
                if (variable >= firstError)
                    return std::span<const FileFloat>((*spreads)[variable - firstError]);
                return std::span<const FileFloat>(layers[variable - firstLayer]);
            },
            [&](const char* bytes, std::size_t size) { out.write(bytes, size); });
    }
}

}  // namespace obsgrid
