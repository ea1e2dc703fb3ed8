#include "module/Pkg_mrv52800.h"

#include "module/Cli_mrv52800.h"
#include "module/Cli_mrv52801.h"

namespace Pkg_mrv52800 {

namespace {
QStringList& log() {
  static QStringList units;
  return units;
}

// Runs once per load of the module. C++ leaves the order of start-up across
// files open, so the package starts its units itself, in their order.
struct Units {
  Units() {
    Cli_mrv52801::initialization();
    log() << QStringLiteral("Cli_mrv52801");
    Cli_mrv52800::initialization();
    log() << QStringLiteral("Cli_mrv52800");
  }
  ~Units() {
    Cli_mrv52800::finalization();
    Cli_mrv52801::finalization();
  }
};
const Units units;
}  // namespace

const QStringList& unitLog() { return log(); }

}  // namespace Pkg_mrv52800
