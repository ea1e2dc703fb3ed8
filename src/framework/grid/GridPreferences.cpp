/*
 * Moves column layouts and the shown tab between the screen's grids and an INI file. restore()
 * runs first: it notes the declared columns, applies the file, then listens for layout changes.
 * Each change restarts a timer whose end calls save(), which rewrites every grid's group and the
 * tab. restoreDeclared() relies on the columns restore() noted and ends in save().
 */
#include "framework/grid/GridPreferences.h"

#include "framework/app/Settings.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace framework {

namespace {

// Keeps a name to one path component and one settings group: "A/B" becomes "A_B", since a slash
// would open a further folder or a nested group. An empty name becomes "_", so the path or group
// still has a part there.
QString safeName(QString text) {
  text.replace(QLatin1Char('/'), QLatin1Char('_'));
  text.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return text.isEmpty() ? QStringLiteral("_") : text;
}

const QString kColumns = QStringLiteral("colunas");
const QString kTab = QStringLiteral("tela/aba");

}  // namespace

GridPreferences::GridPreferences(GridPages& pages, std::function<QString()> screenCode)
    : pages_(pages), screenCode_(std::move(screenCode)) {
  saveTimer_.setSingleShot(true);
  // start() on a running timer begins the 500 ms again, so a drag that keeps resizing leads to one
  // write, half a second after its last change.
  saveTimer_.setInterval(500);
  connect(&saveTimer_, &QTimer::timeout, this, [this] { toolkit::guarded([this] { save(); }); });
}

void GridPreferences::restore() {
  // The screen's own columns, before the user's added ones join them.
  for (toolkit::DataGrid* grid : pages_.grids()) {
    // Must be filled before restoreGrid() runs, because that call may add the user's columns and
    // they would then count as declared.
    QStringList& names = declared_[grid];
    names.clear();
    for (int c = 0; c < grid->columnCountDeclared(); ++c) names << grid->columnFieldName(c);
  }
  const QString path = layoutPath(screenCode_());
  if (QFileInfo::exists(path)) {
    QSettings settings(path, QSettings::IniFormat);
    for (toolkit::DataGrid* grid : pages_.grids()) restoreGrid(settings, *grid);
    const QString tab = settings.value(kTab).toString();
    TPageControl* control = pages_.control();
    // The tab is kept by object name, not by index, so it is found again if the tabs change
    // places. Without the empty check, a file with no kept tab would select a page that has no
    // object name.
    for (int i = 0; i < control->count(); ++i)
      if (!tab.isEmpty() && control->widget(i)->objectName() == tab) control->SetActivePage(control->widget(i));
  }
  // Watched only now: the layout as declared and as restored is no change of
  // the user's to write.
  for (toolkit::DataGrid* grid : pages_.grids())
    connect(grid, &toolkit::DataGrid::columnLayoutChanged, this, &GridPreferences::saveSoon, Qt::UniqueConnection);
}

void GridPreferences::save() {
  // This write covers whatever the timer was waiting to write.
  saveTimer_.stop();
  const QString path = layoutPath(screenCode_());
  const std::vector<toolkit::DataGrid*> grids = pages_.grids();
  const bool declared = std::all_of(grids.begin(), grids.end(), [](auto* g) { return g->layoutIsDeclared(); });
  TPageControl* control = pages_.control();
  // An existing file is written even when all is as declared, since its old entries have to go.
  // The index is -1 when the control has no tabs, hence <= 0.
  if (declared && control->currentIndex() <= 0 && !QFileInfo::exists(path)) return;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  for (toolkit::DataGrid* grid : grids) saveGrid(settings, *grid);
  if (QWidget* page = control->currentWidget()) settings.setValue(kTab, page->objectName());
  settings.sync();
}

void GridPreferences::restoreDeclared() {
  if (toolkit::DataGrid* grid = pages_.active().grid) {
    // The columns the user added go; the screen's come back as declared.
    const auto it = declared_.find(grid);
    // Runs from the last column down because a removal shifts the ones after it. With A, B, X, Y
    // and X, Y added, it removes 3 and then 2; going up, removing X would move Y into place 2 and
    // the loop would pass it by.
    if (it != declared_.end())
      for (int c = grid->columnCountDeclared() - 1; c >= 0; --c)
        if (!it->second.contains(grid->columnFieldName(c))) grid->removeColumn(c);
    grid->restoreDeclaredLayout();
  }
  save();
}

QString GridPreferences::layoutPath(const QString& screenCode) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + QStringLiteral("/mrv-host/layout/") + safeName(UserName()) + QLatin1Char('/') + safeName(screenCode) +
         QStringLiteral(".ini");
}

void GridPreferences::saveGrid(QSettings& settings, const toolkit::DataGrid& grid) {
  settings.beginGroup(safeName(grid.objectName()));
  // An empty key removes everything in the open group, so a grid back at its declared layout
  // leaves nothing behind.
  settings.remove(QString());
  if (!grid.layoutIsDeclared()) {
    QStringList columns;
    // "FIELD:width", ":oculta" after a column the user hid.
    for (const toolkit::DataGrid::ColumnState& c : grid.columnLayout())
      columns << c.fieldName + QLatin1Char(':') + QString::number(c.width) + (c.hidden ? QStringLiteral(":oculta") : QString());
    settings.setValue(kColumns, columns);
  }
  settings.endGroup();
}

bool GridPreferences::restoreGrid(QSettings& settings, toolkit::DataGrid& grid) {
  settings.beginGroup(safeName(grid.objectName()));
  const QStringList columns = settings.value(kColumns).toStringList();
  settings.endGroup();
  if (columns.isEmpty()) return false;
  std::vector<toolkit::DataGrid::ColumnState> layout;
  for (QString entry : columns) {
    const bool hidden = entry.endsWith(QStringLiteral(":oculta"));
    // ":oculta" is 7 characters. "NOME:120:oculta" becomes "NOME:120" with hidden set, then splits
    // at the colon into NOME and 120.
    if (hidden) entry.chop(7);
    // The last colon is the separator, so a field name may itself hold one. An entry with no name,
    // no colon or a width that is no number leaves ok false and is skipped.
    const int colon = int(entry.lastIndexOf(QLatin1Char(':')));
    bool ok = false;
    const int width = colon > 0 ? entry.mid(colon + 1).toInt(&ok) : 0;
    if (ok) layout.push_back({entry.left(colon), width, hidden});
  }
  // A field the user added to the grid (the column chooser) is a column again.
  const toolkit::RecordSet* set = grid.dataSet();
  for (const auto& state : layout) {
    bool present = false;
    for (int c = 0; c < grid.columnCountDeclared() && !present; ++c)
      present = grid.columnFieldName(c).compare(state.fieldName, Qt::CaseInsensitive) == 0;
    // A kept field that the set does not have, or a grid without a set, adds no column.
    if (!present && set && set->findField(state.fieldName)) grid.addColumn(state.fieldName, state.width);
  }
  // Comes after the additions, so that the kept order and widths find the added columns in place.
  grid.setColumnLayout(layout);
  return true;
}

}  // namespace framework
