// The program's own icon, in place of Qt's: a blue page with ruled lines, a
// red stamp across its corner (a contract rescinded). The window and the task
// bar take this drawing; the desktop entry and the package take the same
// design as deploy/icons/mrv-host.svg.
#pragma once

#include <QIcon>

namespace host {

QIcon programIcon();

// The program's icon on every window, and the desktop entry that names the
// program (the task bar's and the window manager's grouping).
void setProgramIdentity();

}  // namespace host
