// The XLSX writer's library (libmrv_export_xlsx.so), loaded on first use from
// the folder the framework library was loaded from (the build's bin folder,
// or the host's private library folder once installed), and kept loaded.
#pragma once

#include "framework/export/ExportBackend.h"

#include <QString>

#include <memory>

namespace framework {

// A new XLSX writer; raises toolkit::Error (Portuguese, naming the file) when
// the library cannot be loaded or the file cannot be written.
std::unique_ptr<ExportWriter::Backend> newXlsxBackend(const XlsxBackendArgs& args);

// Where the library is looked for.
QString xlsxLibraryPath();

// Whether it has been loaded into this process.
bool xlsxLibraryLoaded();

}  // namespace framework
