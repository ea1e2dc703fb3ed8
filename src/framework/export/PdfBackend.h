// The PDF writer of a grid's export (Qt's own QPdfWriter): A4 landscape, the
// heading's lines on top of every page, then the title row and as many rows
// as the page holds, the totals rows bold, "Página N de M" at the foot. The
// columns keep the grid's widths and order, narrowed together when they are
// wider than the page; a text longer than its column is elided. A figure
// (ExportOptions::pdfFigure) has the last page to itself, under the heading.
#pragma once

#include "framework/export/ExportBackend.h"

#include <memory>

namespace framework {

std::unique_ptr<ExportWriter::Backend> newPdfBackend(const QString& path, const std::vector<ExportColumn>& columns,
                                                     int rows, const ExportOptions& options);

}  // namespace framework
