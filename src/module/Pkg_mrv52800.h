// The module's package: starts its units when the host loads it, in the order
// of their dependencies (the filter unit first), and shuts them down in reverse.
#pragma once

#include <QStringList>

namespace Pkg_mrv52800 {
// The units in the order they started (and, after unload, stopped).
const QStringList& unitLog();
}  // namespace Pkg_mrv52800
