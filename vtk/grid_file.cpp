/*
 * Writes a legacy VTK text file of a structured grid through an OutputBuffer. After the header and
 * dimensions come the point coordinates, one layer per day. Then come the point data: wind
 * vectors, whose z is written as 0, and four scalar fields. Every day's values are written in
 * lines of gridColumns.
 */
#include "vtk/grid_file.h"

#include <string>

#include "vtk/output_buffer.h"
#include "vtk/vtk_header.h"

namespace obsgrid {

namespace {

// Each scalar block is a header and then every day's values in turn, gridColumns values to a line,
// in day order like the points.
void writeScalars(OutputBuffer& out, std::string_view name, const DailyGrid<float>& field,
                  std::size_t dayCount) {
    out.text("SCALARS ");
    out.text(name);
    out.text(" float 1\nLOOKUP_TABLE default\n");
    for (std::size_t j = 0; j < dayCount; ++j) out.realLines(dayValues(field, j), gridColumns);
}

// The 120 point rows, the same in every layer, formatted once.
std::string pointRows(const GridFields& fields) {
    std::string rows;
    char value[realFormatRoom];
    for (const auto& row : fields.positions) {
        for (const auto& point : row) {
            for (const float coordinate : point) {
                // formatFloat returns the end of the text it wrote, so append copies just those
                // characters.
                rows.append(value, formatFloat(value, coordinate));
                rows += ' ';
            }
            rows += '\n';
        }
    }
    return rows;
}

}  // namespace

void writeGridFile(TextOut& file, std::string_view inputPath, std::string_view programPath,
                   std::size_t dayCount, const GridFields& fields) {
    // The same count heads both POINTS and POINT_DATA, and every attribute written below must give
    // one value per point.
    const std::size_t pointCount = dayCount * gridRows * gridColumns;
    OutputBuffer out(file);
    writeVtkHeader(out, "# vtk DataFile Version 3.0", inputPath, programPath,
                   "DATASET STRUCTURED_GRID");
    out.text("DIMENSIONS ");
    out.count(gridColumns);
    out.character(' ');
    out.count(gridRows);
    out.character(' ');
    out.count(dayCount);
    out.text("\nPOINTS ");
    out.count(pointCount);
    out.text(" float\n");
    // The layers differ only in which day they belong to, so the text is built once and appended
    // dayCount times.
    const std::string layer = pointRows(fields);
    for (std::size_t j = 0; j < dayCount; ++j) out.text(layer);

    out.text("\nPOINT_DATA ");
    out.count(pointCount);
    out.text("\nVECTORS WindVector float\n");
    // x and y as gridded, and z, always 0
    for (std::size_t j = 0; j < dayCount; ++j) out.realLines(dayValues(fields.wind, j), 2, "0 ");
    writeScalars(out, "AirTemp", fields.airTemp, dayCount);
    writeScalars(out, "SoilTemp", fields.soilTemp, dayCount);
    writeScalars(out, "Humidity", fields.humidity, dayCount);
    writeScalars(out, "Precipitation", fields.precip, dayCount);
    out.endLine();
    out.flush();
}

}  // namespace obsgrid
