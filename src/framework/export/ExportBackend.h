// What a writer of one file format does with the snapshots it is given, and
// what the writers share: the user's words for a file that cannot be written.
// The CSV writer is part of the framework; the XLSX writer lives in a library
// of its own (xlsx/), loaded on the first XLSX export (XlsxLibrary.h), so
// that a host that never exports to a spreadsheet never maps libxlsxwriter.
#pragma once

#include "framework/export/GridExport.h"

#include <QString>

#include <vector>

namespace framework {

class ExportWriter::Backend {
 public:
  virtual ~Backend() = default;
  // Raises toolkit::Error (see failExportWrite).
  virtual void write(const ExportRows& rows) = 0;
  // Writes what is left, complete, under the temporary name.
  virtual void close() = 0;
  // Puts the closed file in place of the target, in one step.
  virtual void commit() = 0;
};

// Raises toolkit::Error: "Não foi possível gravar o arquivo "PATH": WHY."
[[noreturn]] void failExportWrite(const QString& path, const QString& why);

// Why a file cannot be written at `path`, in the user's words; empty when the
// folder looks writable.
QString exportFolderProblem(const QString& path);

// What the XLSX library's entry point is given.
struct XlsxBackendArgs {
  QString path;
  const std::vector<ExportColumn>* columns = nullptr;
  int rows = 0;
  const ExportOptions* options = nullptr;
};

// The mode a new file gets from the user's umask (0666 less it): what a file
// written under a private temporary name is given before it takes its place.
unsigned fileModeOfUmask();

// The XLSX library's entry point, by this plain name: a new writer of the
// file `args` names, or a raised toolkit::Error.
#define MRV_XLSX_BACKEND_ENTRY "mrvNewXlsxBackend"
using XlsxBackendEntry = ExportWriter::Backend* (*)(const XlsxBackendArgs& args);

}  // namespace framework
