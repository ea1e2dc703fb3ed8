#include "framework/summary/TfrmResumo.h"

#include "framework/export/ExportLocation.h"
#include "framework/export/SaveFileDialog.h"
#include "framework/summary/TotalsRow.h"
#include "framework/widgets/TfrmAtalhos.h"
#include "toolkit/ErrorReport.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;
using framework::askExportFile;
using framework::askSaveFile;
using framework::ExportFormat;
using framework::exportFileName;
using framework::SaveFileType;

namespace {

constexpr int kGroupWidth = 200;
constexpr int kCountWidth = 80;
constexpr int kSumWidth = 115;
// The least size of the window: half the table beside a chart of a few bars.
constexpr QSize kLeastSize(720, 440);

QAction* command(QWidget* window, const char* name, const QString& caption, const QKeySequence& key) {
  auto* action = new QAction(caption, window);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(action);
  return action;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

// One row per field of `like`, GRUPO as text: what the export writes.
std::unique_ptr<RecordSet> textGroupSet(const RecordSet& like) {
  auto set = std::make_unique<RecordSet>();
  for (int i = 0; i < like.fieldCount(); ++i) {
    const Field& f = like.field(i);
    const bool group = f.fieldName() == QLatin1String("GRUPO");
    Field& copy = set->addField(f.fieldName(), group ? wire::FieldKind::String : f.kind());
    copy.setDisplayLabel(f.displayLabel());
    if (!group) copy.setDisplayFormat(f.displayFormat());
  }
  return set;
}

std::vector<wire::FieldDesc> descriptorsOf(const RecordSet& set) {
  std::vector<wire::FieldDesc> fields;
  for (int i = 0; i < set.fieldCount(); ++i)
    fields.push_back({set.field(i).fieldName().toStdString(), set.field(i).kind(), 0, false});
  return fields;
}

}  // namespace

framework::TfrmResumo::TfrmResumo(const DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
                                  const QString& tabTitle, const QString& rowsDescription,
                                  const framework::RowsPeriod& period)
    : source_(grid), valueColumns_(std::move(valueColumns)), screenCode_(screenCode), tabTitle_(tabTitle),
      rowsDescription_(rowsDescription), period_(period) {
  setObjectName(QStringLiteral("frmResumo"));
  setCaption(tabTitle.isEmpty() ? QStringLiteral("Resumo") : QStringLiteral("Resumo - %1").arg(tabTitle));
  // A dialog: a title and a close button, nothing to minimize or maximize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Room for a group, its count and three sums beside the chart; any larger
  // size the user gives it (the chart follows), down to a minimum that keeps
  // the table and the chart readable, within the screen at any scale
  // (Form::fitToScreen).
  setMinimumSize(kLeastSize);
  resize(1100, 620);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  cbxAgrupar = new QComboBox(this);
  cbxAgrupar->setObjectName(QStringLiteral("cbxAgrupar"));
  cbxAgrupar->setToolTip(QStringLiteral("A coluna da grade pela qual as linhas se agrupam (Alt+A)"));
  top->addRow(QStringLiteral("&Agrupar por:"), cbxAgrupar);
  layout->addLayout(top);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splResumo"));
  splitter->setChildrenCollapsible(false);
  auto* tablePane = new QWidget(splitter);
  auto* tableLayout = new QVBoxLayout(tablePane);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->setSpacing(0);
  dtsResumo = new toolkit::DataSource(this);
  dtsResumo->setObjectName(QStringLiteral("dtsResumo"));
  dbgResumo = new DataGrid(tablePane);
  dbgResumo->setAccessibleName(QStringLiteral("Resumo"));
  dbgResumo->setObjectName(QStringLiteral("dbgResumo"));
  dbgResumo->setDataSource(dtsResumo);
  dbgResumo->setRowSelect(true);
  // The totals row keeps to the groups' columns: they stay where they are.
  dbgResumo->horizontalHeader()->setSectionsMovable(false);
  tableLayout->addWidget(dbgResumo, 1);
  dtsTotal = new toolkit::DataSource(this);
  dtsTotal->setObjectName(QStringLiteral("dtsTotal"));
  dbgTotal = new DataGrid(tablePane);
  dbgTotal->setObjectName(QStringLiteral("dbgTotal"));
  dbgTotal->setDataSource(dtsTotal);
  dressAsTotalsRow(dbgTotal, false);
  tableLayout->addWidget(dbgTotal);

  auto* chartPane = new QWidget(splitter);
  // Room for a bar's value and a few letters of its label at the least size.
  chartPane->setMinimumWidth(340);
  auto* chartLayout = new QVBoxLayout(chartPane);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  auto* chartTop = new QFormLayout;
  cbxGrafico = new QComboBox(chartPane);
  cbxGrafico->setObjectName(QStringLiteral("cbxGrafico"));
  cbxGrafico->setToolTip(QStringLiteral("O que as barras do gráfico mostram (Alt+V)"));
  chartTop->addRow(QStringLiteral("&Valor do gráfico:"), cbxGrafico);
  chartLayout->addLayout(chartTop);
  chtResumo = new QChartView(chartPane);
  chtResumo->setObjectName(QStringLiteral("chtResumo"));
  chtResumo->setRenderHint(QPainter::Antialiasing);
  chtResumo->setFocusPolicy(Qt::NoFocus);
  chartLayout->addWidget(chtResumo, 1);
  lblGrafico = new QLabel(chartPane);
  lblGrafico->setObjectName(QStringLiteral("lblGrafico"));
  lblGrafico->setWordWrap(true);
  chartLayout->addWidget(lblGrafico);
  // The bars follow the view's size: as many as it holds.
  struct FollowSize : QObject {
    TfrmResumo* window;
    explicit FollowSize(TfrmResumo* w) : QObject(w), window(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) toolkit::guarded([this] { window->updateChart(); });
      return false;
    }
  };
  chtResumo->installEventFilter(new FollowSize(this));
  splitter->addWidget(tablePane);
  splitter->addWidget(chartPane);
  splitter->setSizes({660, 440});
  // A larger window gives the chart its share too.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  btnExportar = button(this, "btnExportar", QStringLiteral("E&xportar..."),
                       QStringLiteral("Exporta o resumo para uma planilha (Ctrl+E)"));
  btnSalvarGrafico = button(this, "btnSalvarGrafico", QStringLiteral("Salvar &gráfico..."),
                            QStringLiteral("Salva o gráfico como imagem PNG, desenho SVG ou documento PDF (Ctrl+G)"));
  btnFechar = button(this, "btnFechar", QStringLiteral("&Fechar"), QStringLiteral("Fecha o resumo (Esc)"));
  buttons->addStretch(1);
  buttons->addWidget(btnExportar);
  buttons->addWidget(btnSalvarGrafico);
  buttons->addWidget(btnFechar);
  layout->addLayout(buttons);

  // The window's keys; the "Atalhos" page lists them from here.
  QAction* actExportar = command(this, "actExportar", QStringLiteral("Exportar o resumo"), QKeySequence(Qt::CTRL | Qt::Key_E));
  QAction* actSalvarGrafico =
      command(this, "actSalvarGrafico", QStringLiteral("Salvar o gráfico"), QKeySequence(Qt::CTRL | Qt::Key_G));
  actOrdenar = command(this, "actOrdenar", QStringLiteral("Ordenar pela coluna da célula atual (de novo: decrescente, "
                                                          "e de novo: como veio)"),
                       QKeySequence(Qt::CTRL | Qt::Key_O));
  actAtalhos = command(this, "actAtalhos", QStringLiteral("Atalhos"), QKeySequence(Qt::Key_F1));
  QAction* actFechar = command(this, "actFechar", QStringLiteral("Fechar o resumo"), QKeySequence(Qt::Key_Escape));

  groupings_ = framework::groupingsOf(grid);
  for (const framework::SummaryGrouping& g : groupings_) cbxAgrupar->addItem(g.title);
  // The column the screen is sorted by is the one the user is looking at; a
  // date column by its months (its days are nearly one row each).
  int initial = 0;
  for (std::size_t i = 0; i < groupings_.size(); ++i) {
    if (groupings_[i].column != grid.sortColumn()) continue;
    const bool months = i + 1 < groupings_.size() && groupings_[i + 1].column == groupings_[i].column &&
                        groupings_[i + 1].period == framework::SummaryPeriod::Month;
    initial = int(months ? i + 1 : i);
    break;
  }

  auto guard = [](auto f) { return [f] { toolkit::guarded(f); }; };
  connect(btnExportar, &QPushButton::clicked, this, guard([this] { btnExportarClick(btnExportar); }));
  connect(actExportar, &QAction::triggered, this, guard([this] { btnExportarClick(btnExportar); }));
  connect(btnSalvarGrafico, &QPushButton::clicked, this, guard([this] { btnSalvarGraficoClick(btnSalvarGrafico); }));
  connect(actSalvarGrafico, &QAction::triggered, this, guard([this] { btnSalvarGraficoClick(btnSalvarGrafico); }));
  connect(btnFechar, &QPushButton::clicked, this, guard([this] { btnFecharClick(btnFechar); }));
  connect(actFechar, &QAction::triggered, this, guard([this] { btnFecharClick(btnFechar); }));
  connect(actOrdenar, &QAction::triggered, this, guard([this] { actOrdenarClick(actOrdenar); }));
  connect(actAtalhos, &QAction::triggered, this, guard([this] { actAtalhosClick(actAtalhos); }));
  connect(cbxAgrupar, &QComboBox::currentIndexChanged, this, [this](int i) { toolkit::guarded([&] { groupBy(i); }); });
  connect(cbxGrafico, &QComboBox::currentIndexChanged, this, guard([this] { updateChart(); }));
  connect(dtsResumo, &toolkit::DataSource::orderChanged, this, guard([this] { updateChart(); }));
  connect(dbgResumo->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int logical, int, int size) { dbgTotal->setColumnWidth(logical, size); });
  connect(dbgResumo->horizontalScrollBar(), &QScrollBar::valueChanged, dbgTotal->horizontalScrollBar(),
          &QScrollBar::setValue);
  onClose = [](QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; };

  cbxAgrupar->blockSignals(true);
  cbxAgrupar->setCurrentIndex(initial);
  cbxAgrupar->blockSignals(false);
  groupBy(initial);
  // The sums are the same whatever the grouping.
  cbxGrafico->blockSignals(true);
  cbxGrafico->addItem(QStringLiteral("Registros"), QStringLiteral("REGISTROS"));
  for (std::size_t k = 0; k < summary_.sumFields.size(); ++k)
    cbxGrafico->addItem(summary_.sumTitles[k], summary_.sumFields[k]);
  cbxGrafico->blockSignals(false);
  updateChart();
  dbgResumo->setFocus();
}

framework::TfrmResumo::~TfrmResumo() {
  // The sets go before the grids that show them: the grids let go first.
  dtsResumo->setDataSet(nullptr);
  dtsTotal->setDataSet(nullptr);
}

void framework::TfrmResumo::groupBy(int index) {
  if (index < 0 || index >= int(groupings_.size())) return;
  summary_ = framework::summarize(source_, groupings_[std::size_t(index)], valueColumns_);
  grouped_ = groupings_[std::size_t(index)].period;
  std::unique_ptr<RecordSet> set = framework::summaryRecordSet(summary_);
  set->setSortOrder({QStringLiteral("GRUPO"), false});
  set->first();
  dtsResumo->setDataSet(set.get());
  set_ = std::move(set);

  // The totals row: the same fields, its group reading "Total".
  std::unique_ptr<RecordSet> total = textGroupSet(*set_);
  {
    RecordSet::Loader loader(*total);
    loader.fields(descriptorsOf(*total));
    loader.beginRow();
    loader.string(0, "Total");
    loader.number(1, summary_.totalCount);
    for (std::size_t k = 0; k < summary_.totalSums.size(); ++k) loader.number(2 + k, summary_.totalSums[k]);
    loader.endRow();
    loader.commit();
  }
  dtsTotal->setDataSet(total.get());
  total_ = std::move(total);
  bindColumns();
  updateChart();
}

void framework::TfrmResumo::bindColumns() {
  for (DataGrid* grid : {dbgResumo, dbgTotal}) {
    grid->clearColumns();
    RecordSet* set = grid->dataSet();
    for (int i = 0; i < set->fieldCount(); ++i) {
      const Field& f = set->field(i);
      const bool number = i > 0 || summary_.numberGroups;
      grid->addColumn(f.fieldName(), i == 0 ? kGroupWidth : i == 1 ? kCountWidth : kSumWidth, {},
                      number ? Qt::AlignRight : Qt::AlignLeft);
    }
  }
}

QString framework::TfrmResumo::chartField() const {
  const QString field = cbxGrafico->currentData().toString();
  return field.isEmpty() ? QStringLiteral("REGISTROS") : field;
}

namespace {
// The pixels a bar's label may take: Qt Charts gives the axes on one side at
// most two fifths of the chart's width inside its margins (20 a side), and
// the axis's title and paddings take about 30 of them; a label wider would
// run out of the chart on the left. In steps of 20, so that a window being
// resized does not lay the chart out anew at every pixel. Before the view is
// laid out, the charts' default.
int labelRoomOf(const QWidget* view) {
  if (!view->isVisible()) return framework::kChartLabelWidth;
  return std::max(40, ((view->width() - 40) * 2 / 5 - 30) / 20 * 20);
}
}  // namespace

int framework::TfrmResumo::chartBarRoom() const {
  // A bar and its label read well at 22 pixels; the title and the axis
  // take about 110.
  return std::max(5, (chtResumo->height() - 110) / 22);
}

void framework::TfrmResumo::updateChart() {
  if (!set_) return;
  const int room = chartBarRoom();
  framework::ChartPlan plan = framework::chartPlanOf(*set_, chartField(), grouped_, room, period_);
  const QString value = cbxGrafico->currentIndex() >= 0 ? cbxGrafico->currentText() : QStringLiteral("Registros");
  // The measure, the grouping, the tab and the rows' period.
  // The measure and the grouping, then (a second line) the tab and period.
  QString title = QStringLiteral("%1 por %2").arg(value, summary_.groupTitle);
  QStringList where;
  if (!tabTitle_.isEmpty()) where << tabTitle_;
  if (!rowsDescription_.isEmpty()) where << rowsDescription_;
  if (!where.isEmpty()) title += QStringLiteral("<br>") + where.join(QStringLiteral(" — ")).toHtmlEscaped();
  // A resize that changes nothing drawn keeps the chart.
  const int labelRoom = labelRoomOf(chtResumo);
  const bool same = chtResumo->chart() && barRoom_ != 0 && chtResumo->chart()->title() == title &&
                    (plan.kind != framework::ChartKind::Bars || labelRoom == labelRoom_) &&
                    plan.caption == plan_.caption && plan.kind == plan_.kind &&
                    std::equal(plan.bars.begin(), plan.bars.end(), plan_.bars.begin(), plan_.bars.end(),
                               [](const ChartBar& a, const ChartBar& b) { return a.label == b.label && a.value == b.value; });
  barRoom_ = room;
  labelRoom_ = labelRoom;
  if (same) return;
  plan_ = std::move(plan);
  QChart* old = chtResumo->chart();
  chtResumo->setChart(framework::makeChart(plan_, title, summary_.groupTitle, value, labelRoom));
  // The view lets go of the chart it showed without freeing it.
  delete old;
  lblGrafico->setText(plan_.caption);
  lblGrafico->setVisible(!plan_.caption.isEmpty());
}

QString framework::TfrmResumo::fileBaseName() const {
  const QString tab = tabTitle_.isEmpty() ? QStringLiteral("Resumo") : QStringLiteral("Resumo %1").arg(tabTitle_);
  return exportFileName(screenCode_, tab, QDate::currentDate());
}

void framework::TfrmResumo::exportTo(const QString& path, ExportFormat format) {
  if (!set_) throw toolkit::Error(QStringLiteral("Não há resumo para exportar."));
  // What the window shows, as one grid: the groups in their order, then the
  // totals row.
  std::unique_ptr<RecordSet> out = textGroupSet(*set_);
  RecordSet::Loader loader(*out);
  loader.fields(descriptorsOf(*out));
  loader.reserveRows(std::size_t(set_->recordCount()) + 1);
  auto copyRow = [&](const RecordSet& from, int row) {
    RecordSet::RowScope scope(from, row);
    loader.beginRow();
    loader.string(0, from.field(0).displayText().toUtf8().toStdString());
    for (int i = 1; i < from.fieldCount(); ++i) {
      if (from.field(i).isNull())
        loader.null(std::size_t(i));
      else
        loader.number(std::size_t(i), from.field(i).asFloat());
    }
    loader.endRow();
  };
  for (int at = 0; at < set_->shownCount(); ++at) copyRow(*set_, set_->rowAt(at));
  copyRow(*total_, 0);
  loader.commit();

  toolkit::DataSource source;
  source.setDataSet(out.get());
  DataGrid grid;
  grid.setDataSource(&source);
  for (int c = 0; c < dbgResumo->columnCountDeclared(); ++c)
    grid.addColumn(dbgResumo->columnFieldName(c), dbgResumo->columnWidthPixels(c), dbgResumo->columnTitle(c));
  // The totals row bold; months and years as a spreadsheet's dates; the
  // pages headed by what was summed, of which tab and period.
  framework::ExportOptions options(QStringLiteral("Resumo"));
  options.totalRows = 1;
  options.heading << (tabTitle_.isEmpty() ? QStringLiteral("Resumo") : QStringLiteral("Resumo — %1").arg(tabTitle_))
                  << QStringLiteral("Agrupado por %1").arg(summary_.groupTitle);
  if (!rowsDescription_.isEmpty()) options.heading << rowsDescription_;
  if (grouped_ == framework::SummaryPeriod::Month) options.dateColumns.push_back({0, framework::ExportDates::Month});
  if (grouped_ == framework::SummaryPeriod::Year) options.dateColumns.push_back({0, framework::ExportDates::Year});
  // The PDF ends with the chart, as a report shows it.
  if (chtResumo->chart()) options.pdfFigure = [this](QPainter& painter, const QRectF& area) { drawChart(painter, area); };
  exportGrid(grid, path, format, {}, options);
}

void framework::TfrmResumo::saveChart(const QString& path) {
  const auto fail = [&path] {
    throw toolkit::Error(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": verifique a pasta e a permissão de gravação.")
            .arg(QDir::toNativeSeparators(path)));
  };
  QChart* chart = chtResumo->chart();
  if (!chart) fail();
  const QSize shown = chtResumo->size();
  if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
    // One landscape page with the chart drawn as vectors, its caption under it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail();
    {
      QPdfWriter pdf(&file);
      pdf.setResolution(96);
      pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                    QPageLayout::Millimeter));
      pdf.setTitle(chart->title().replace(QStringLiteral("<br>"), QStringLiteral(" — ")));
      QPainter painter;
      if (!painter.begin(&pdf)) fail();
      drawChart(painter, QRectF(painter.viewport()));
      painter.end();
    }
    if (!file.commit()) fail();
    return;
  }
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    // The chart as drawn, as vectors: a report scales it to any size.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail();
    {
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(shown);
      svg.setViewBox(QRect(QPoint(0, 0), shown));
      svg.setTitle(chart->title().replace(QStringLiteral("<br>"), QStringLiteral(" — ")));
      svg.setDescription(plan_.caption);
      QPainter painter;
      if (!painter.begin(&svg)) fail();
      chtResumo->render(&painter, QRectF(QPointF(0, 0), QSizeF(shown)), chtResumo->rect());
      painter.end();
    }
    if (!file.commit()) fail();
    return;
  }
  // Twice the shown pixels: sharp in a report, printed or on a dense screen.
  QImage image(shown * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    chtResumo->render(&painter, QRectF(QPointF(0, 0), QSizeF(shown)), chtResumo->rect());
  }
  if (!image.save(path, "PNG")) fail();
}

void framework::TfrmResumo::drawChart(QPainter& painter, const QRectF& area) {
  QChart* chart = chtResumo->chart();
  if (!chart) return;
  const qreal captionHeight = plan_.caption.isEmpty() ? 0 : 30;
  // The chart laid out anew for the page (not the window's shape scaled),
  // then as it was.
  const QRectF drawn(area.topLeft(), QSizeF(area.width(), area.height() - captionHeight));
  const QSizeF shownSize = chart->size();
  chart->resize(drawn.size());
  chart->scene()->render(&painter, drawn, QRectF(chart->pos(), drawn.size()));
  chart->resize(shownSize);
  if (captionHeight > 0)
    painter.drawText(QRectF(area.left(), drawn.bottom(), area.width(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     plan_.caption);
}

void framework::TfrmResumo::btnExportarClick(QObject*) {
  QString path;
  ExportFormat format = ExportFormat::Xlsx;
  if (!askExportFile(this, QStringLiteral("dlgExportarResumo"), QStringLiteral("Exportar o resumo"), fileBaseName(),
                     path, format))
    return;
  exportTo(path, format);
}

void framework::TfrmResumo::btnSalvarGraficoClick(QObject*) {
  QString path;
  int type = 0;
  if (!askSaveFile(this, QStringLiteral("dlgSalvarGrafico"), QStringLiteral("Salvar o gráfico"),
                   {{QStringLiteral("Imagem PNG (*.png)"), QStringLiteral("png")},
                    {QStringLiteral("Desenho SVG (*.svg)"), QStringLiteral("svg")},
                    {QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")}},
                   fileBaseName() + QStringLiteral(" - gráfico"), path, type))
    return;
  saveChart(path);
}

void framework::TfrmResumo::btnFecharClick(QObject*) { Close(); }

void framework::TfrmResumo::actOrdenarClick(QObject*) {
  const QModelIndex current = dbgResumo->currentIndex();
  dbgResumo->titleClicked(current.isValid() ? current.column() : 0);
}

void framework::TfrmResumo::actAtalhosClick(QObject*) { framework::showShortcuts(this); }

void framework::Resumo(const DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
                       const QString& tabTitle, const QString& rowsDescription, const framework::RowsPeriod& period) {
  framework::TfrmResumo window(grid, std::move(valueColumns), screenCode, tabTitle, rowsDescription, period);
  window.ShowModal();
}
