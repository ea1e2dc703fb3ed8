/*
 * Crosses the rows of a grid by two groupings, one down and one across, and shows the result as a
 * table with a totals row under it and as a stacked bar chart. A change in one of the three combo
 * boxes runs update(), which computes the pivot, swaps the record sets behind both grids, rebuilds
 * their columns and replaces the chart. exportTo() reads what the last update() left, so the table
 * must have been built before it. The free function at the end runs the window modally.
 */
#include "framework/summary/TfrmTabelaDinamica.h"

#include "framework/export/ExportLocation.h"
#include "framework/export/SaveFileDialog.h"
#include "framework/summary/TotalsRow.h"
#include "toolkit/ErrorReport.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace framework {

using toolkit::DataGrid;
using toolkit::RecordSet;

TfrmTabelaDinamica::TfrmTabelaDinamica(const DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
                                       const QString& tabTitle, const QString& rowsDescription,
                                       const RowsPeriod& period)
    : source_(grid), valueColumns_(std::move(valueColumns)), screenCode_(screenCode), tabTitle_(tabTitle),
      rowsDescription_(rowsDescription), period_(period) {
  setObjectName(QStringLiteral("frmTabelaDinamica"));
  setCaption(tabTitle.isEmpty() ? QStringLiteral("Tabela dinâmica") : QStringLiteral("Tabela dinâmica - %1").arg(tabTitle));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // As the Resumo window: any size the user gives it, down to a table of a
  // few columns over a readable chart.
  setMinimumSize(720, 440);
  resize(1100, 620);
  // The combo boxes get one item per entry in this order, so a combo index is also an index into
  // groupings_; update() and exportTo() rely on that.
  groupings_ = groupingsOf(grid);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  cbxLinhas = combo("cbxLinhas");
  cbxColunas = combo("cbxColunas");
  cbxValor = combo("cbxValor");
  top->addRow(QStringLiteral("&Linhas:"), cbxLinhas);
  top->addRow(QStringLiteral("C&olunas:"), cbxColunas);
  top->addRow(QStringLiteral("&Valor:"), cbxValor);
  layout->addLayout(top);
  for (const SummaryGrouping& g : groupings_) {
    cbxLinhas->addItem(g.title);
    cbxColunas->addItem(g.title);
  }
  // The item data is what update() hands to pivotOf(): -1 for the row count, else a column of the
  // source grid. With value columns 4 and 7 the items carry -1, 4 and 7.
  cbxValor->addItem(QStringLiteral("Registros"), -1);
  for (int c : valueColumns_) cbxValor->addItem(grid.columnTitle(c), c);
  // The second grouping goes across, or the first when it is alone: one item gives min(1, 0) = 0.
  // With no groupings it gives -1, and update() then does nothing. In the loop below the last
  // month grouping wins, as it does not stop at the first.
  cbxColunas->setCurrentIndex(std::min(1, cbxColunas->count() - 1));
  // A date column across by month, when there is one.
  for (std::size_t i = 0; i < groupings_.size(); ++i)
    if (groupings_[i].period == SummaryPeriod::Month) cbxColunas->setCurrentIndex(int(i));

  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* tablePane = new QWidget(splitter);
  auto* tableLayout = new QVBoxLayout(tablePane);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->setSpacing(0);
  dtsTabela = new toolkit::DataSource(this);
  dbgTabela = new DataGrid(tablePane);
  dbgTabela->setObjectName(QStringLiteral("dbgTabela"));
  dbgTabela->setAccessibleName(QStringLiteral("Tabela dinâmica"));
  dbgTabela->setDataSource(dtsTabela);
  // The totals row matches the table by column position, so a column dragged elsewhere would no
  // longer stand over its total.
  dbgTabela->horizontalHeader()->setSectionsMovable(false);
  tableLayout->addWidget(dbgTabela, 1);
  dtsTotal = new toolkit::DataSource(this);
  dbgTotal = new DataGrid(tablePane);
  dbgTotal->setObjectName(QStringLiteral("dbgTotalTabela"));
  dbgTotal->setDataSource(dtsTotal);
  dressAsTotalsRow(dbgTotal, true);
  tableLayout->addWidget(dbgTotal);
  // Widths go one way, from the table to the totals row, matched by logical column index.
  connect(dbgTabela->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int logical, int, int size) { dbgTotal->setColumnWidth(logical, size); });
  chtTabela = new QChartView(splitter);
  chtTabela->setObjectName(QStringLiteral("chtTabela"));
  chtTabela->setRenderHint(QPainter::Antialiasing);
  splitter->addWidget(tablePane);
  splitter->addWidget(chtTabela);
  splitter->setChildrenCollapsible(false);
  splitter->setSizes({260, 300});
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnExportar = new QPushButton(QStringLiteral("E&xportar..."), this);
  btnExportar->setObjectName(QStringLiteral("btnExportar"));
  btnExportar->setAutoDefault(false);
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  buttons->addWidget(btnExportar);
  buttons->addWidget(btnFechar);
  layout->addLayout(buttons);
  connect(btnExportar, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { btnExportarClick(btnExportar); }); });
  connect(btnFechar, &QPushButton::clicked, this, [this] { Close(); });
  // Connected only after the boxes are filled and preselected; otherwise each addItem() and
  // setCurrentIndex() could run update() before the data sources and grids exist. The one call
  // below builds the first table.
  for (QComboBox* c : {cbxLinhas, cbxColunas, cbxValor})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { toolkit::guarded([this] { update(); }); });
  update();
}

// The record sets are members and die right after this body, while the data sources are children
// that the base class deletes later. They must let go of the sets first.
TfrmTabelaDinamica::~TfrmTabelaDinamica() {
  dtsTabela->setDataSet(nullptr);
  dtsTotal->setDataSet(nullptr);
}

void TfrmTabelaDinamica::update() {
  const int down = cbxLinhas->currentIndex(), across = cbxColunas->currentIndex();
  // An index is -1 when the grid offers no grouping. No set is then made, and exportTo() reports
  // that there is no table.
  if (down < 0 || across < 0) return;
  pivot_ = pivotOf(source_, groupings_[std::size_t(down)], groupings_[std::size_t(across)], cbxValor->currentData().toInt(),
                   period_);
  // The new sets are held in locals until the data sources point at them. Assigning to set_ and
  // total_ frees the old sets, so doing that first would leave the sources on deleted data.
  std::unique_ptr<RecordSet> set = pivotRecordSet(pivot_);
  std::unique_ptr<RecordSet> total = pivotTotalSet(pivot_);
  dtsTabela->setDataSet(set.get());
  dtsTotal->setDataSet(total.get());
  set_ = std::move(set);
  total_ = std::move(total);
  // Must follow the switch of data sets, since the columns are read from the fields of the new
  // ones.
  bindColumns();

  // Stacked columns: a column per row group, a part per column group.
  auto* chart = new QChart;
  chart->setLocalizeNumbers(true);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setTitle(QStringLiteral("%1 por %2 e %3").arg(pivot_.valueTitle, pivot_.rowTitle, pivot_.columnTitle));
  auto* series = new QStackedBarSeries;
  // The cells are stored by row, but a bar set holds one column group over all rows. With 2 rows
  // and 3 columns this makes 3 sets of 2 values, the second being cells[0][1] and cells[1][1].
  for (int c = 0; c < pivot_.columns.size(); ++c) {
    auto* part = new QBarSet(pivot_.columns[c]);
    for (const auto& row : pivot_.cells) *part << row[std::size_t(c)];
    series->append(part);
  }
  // The series and each axis must be in the chart before attachAxis() can join them.
  chart->addSeries(series);
  auto* groups = new QBarCategoryAxis;
  groups->append(pivot_.rows);
  groups->setTitleText(pivot_.rowTitle);
  chart->addAxis(groups, Qt::AlignBottom);
  series->attachAxis(groups);
  auto* values = new QValueAxis;
  values->setTitleText(pivot_.valueTitle);
  values->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(values);
  // Comes after attaching, because the range it rounds is taken from the series.
  values->applyNiceNumbers();
  // 24 column groups still show a legend; 25 hide it.
  chart->legend()->setVisible(pivot_.columns.size() <= 24);
  // setChart() gives the view the new chart and hands the old one back to the caller, who has to
  // delete it.
  QChart* old = chtTabela->chart();
  chtTabela->setChart(chart);
  delete old;
}

// The number of fields changes with the grouping across, so the columns are rebuilt each time.
// Both grids get the same widths, 200 for the row titles and 95 for the rest, to keep the totals
// aligned.
void TfrmTabelaDinamica::bindColumns() {
  for (DataGrid* grid : {dbgTabela, dbgTotal}) {
    grid->clearColumns();
    RecordSet* set = grid->dataSet();
    for (int i = 0; i < set->fieldCount(); ++i)
      grid->addColumn(set->field(i).fieldName(), i == 0 ? 200 : 95, {}, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
}

void TfrmTabelaDinamica::exportTo(const QString& path, ExportFormat format) {
  if (!set_) throw toolkit::Error(QStringLiteral("Não há tabela para exportar."));
  // One grid of the rows as shown, then the totals row.
  RecordSet out;
  // Filled in step with the fields of `out`, so position i means the same field in both, and in
  // copyRow below.
  std::vector<wire::FieldDesc> fields;
  for (int i = 0; i < set_->fieldCount(); ++i) {
    const toolkit::Field& f = set_->field(i);
    fields.push_back({f.fieldName().toStdString(), f.kind(), 0, i == 0});
    toolkit::Field& copy = out.addField(f.fieldName(), f.kind());
    copy.setDisplayLabel(f.displayLabel());
    copy.setDisplayFormat(f.displayFormat());
  }
  {
    RecordSet::Loader loader(out);
    loader.fields(fields);
    auto copyRow = [&](const RecordSet& from, int row) {
      // Selects the row that the field reads below refer to, for the length of this call.
      RecordSet::RowScope scope(from, row);
      loader.beginRow();
      // Row titles go out as the text shown, the other fields as numbers.
      loader.string(0, from.field(0).displayText().toStdString());
      for (int i = 1; i < from.fieldCount(); ++i) loader.number(std::size_t(i), from.field(i).asFloat());
      loader.endRow();
    };
    // rowAt() turns a shown position into a row of the set, so the export follows the order on
    // screen.
    for (int at = 0; at < set_->shownCount(); ++at) copyRow(*set_, set_->rowAt(at));
    copyRow(*total_, 0);
    loader.commit();
  }
  toolkit::DataSource source;
  source.setDataSet(&out);
  DataGrid grid;
  grid.setDataSource(&source);
  for (int c = 0; c < dbgTabela->columnCountDeclared(); ++c)
    grid.addColumn(dbgTabela->columnFieldName(c), dbgTabela->columnWidthPixels(c), dbgTabela->columnTitle(c));
  ExportOptions options(QStringLiteral("Tabela dinâmica"));
  options.totalRows = 1;
  options.heading << (tabTitle_.isEmpty() ? QStringLiteral("Tabela dinâmica")
                                          : QStringLiteral("Tabela dinâmica — %1").arg(tabTitle_))
                  << QStringLiteral("%1 por %2 e %3").arg(pivot_.valueTitle, pivot_.rowTitle, pivot_.columnTitle);
  if (!rowsDescription_.isEmpty()) options.heading << rowsDescription_;
  // Months and years down are a spreadsheet's dates, as the summary's are.
  const SummaryPeriod down = groupings_[std::size_t(std::max(cbxLinhas->currentIndex(), 0))].period;
  // Column 0 holds the row titles, the only column that can carry these dates.
  if (down == SummaryPeriod::Month) options.dateColumns.push_back({0, ExportDates::Month});
  if (down == SummaryPeriod::Year) options.dateColumns.push_back({0, ExportDates::Year});
  // And months or years across are dates in the title row.
  const SummaryPeriod across = groupings_[std::size_t(std::max(cbxColunas->currentIndex(), 0))].period;
  if (across == SummaryPeriod::Month) options.titleDates = ExportDates::Month;
  if (across == SummaryPeriod::Year) options.titleDates = ExportDates::Year;
  // The PDF ends with the chart, laid out anew for the page.
  if (QChart* chart = chtTabela->chart())
    options.pdfFigure = [chart](QPainter& painter, const QRectF& area) {
      // The target and source areas have the same size, so nothing is scaled: a chart shown at
      // 1000 x 300 is laid out again at, say, 700 x 450 and drawn so. It is the window's own
      // chart, hence its size is put back afterwards.
      const QSizeF shown = chart->size();
      chart->resize(area.size());
      chart->scene()->render(&painter, area, QRectF(chart->pos(), area.size()));
      chart->resize(shown);
    };
  exportGrid(grid, path, format, {}, options);
  source.setDataSet(nullptr);
}

void TfrmTabelaDinamica::btnExportarClick(QObject*) {
  QString path;
  ExportFormat format = ExportFormat::Xlsx;
  const QString tab = tabTitle_.isEmpty() ? QStringLiteral("Tabela dinâmica") : QStringLiteral("Tabela dinâmica %1").arg(tabTitle_);
  // Returns false when no file was chosen; otherwise `path` and `format` hold the choice.
  if (!askExportFile(this, QStringLiteral("dlgExportarTabela"), QStringLiteral("Exportar a tabela dinâmica"),
                     exportFileName(screenCode_, tab, QDate::currentDate()), path, format))
    return;
  exportTo(path, format);
}

void TabelaDinamica(const DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode, const QString& tabTitle,
                    const QString& rowsDescription, const RowsPeriod& period) {
  TfrmTabelaDinamica window(grid, std::move(valueColumns), screenCode, tabTitle, rowsDescription, period);
  window.ShowModal();
}

}  // namespace framework
