// The "Resumo" window of a grid screen: the rows a grid shows, grouped by a
// column the user picks (GridSummary), each group's row count and sums in a
// grid that sorts by any of its titles, the totals row under it (the
// screen's totals), and the bar chart of one of its columns (SummaryChart).
// The groups export as the screen's grids do (CSV, XLSX or PDF, in the order
// shown, the totals row last; the PDF ends with the chart on a page of its
// own); the chart saves as PNG, SVG or PDF. The window takes any size from a
// minimum up, and the chart follows it.
//
// Modal: it sums the rows as they were when it opened, so the screen below
// cannot change them while it is open. Its keys are on its own "Atalhos"
// page (F1).
#pragma once

#include "framework/export/GridExport.h"
#include "framework/summary/GridSummary.h"
#include "framework/summary/SummaryChart.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"

#include <memory>
#include <vector>

class QAction;
class QChartView;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;

namespace framework {

class TfrmResumo : public toolkit::Form {
  Q_OBJECT

 public:
  // Over the shown rows of `grid`, summing `valueColumns` (the screen's
  // totals' columns). `screenCode` and `tabTitle` name the files proposed.
  // `rowsDescription` says what the rows are (the filter's period) in the
  // chart's title; `period` is that period as days, which a grouping by
  // month or year covers whole.
  TfrmResumo(const toolkit::DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
             const QString& tabTitle, const QString& rowsDescription = {}, const framework::RowsPeriod& period = {});
  ~TfrmResumo() override;

  QComboBox* cbxAgrupar;
  toolkit::DataSource* dtsResumo;
  toolkit::DataGrid* dbgResumo;
  toolkit::DataSource* dtsTotal;
  toolkit::DataGrid* dbgTotal;  // the totals row, under the groups
  QComboBox* cbxGrafico;
  QChartView* chtResumo;
  QLabel* lblGrafico;  // under the chart: what it does not draw (its caption)
  QPushButton* btnExportar;
  QPushButton* btnSalvarGrafico;
  QPushButton* btnFechar;
  QAction* actOrdenar;
  QAction* actAtalhos;

  // The groupings offered (cbxAgrupar's items, in order).
  const std::vector<framework::SummaryGrouping>& groupings() const { return groupings_; }
  // Groups by the grouping of that index and shows the result.
  void groupBy(int index);
  const framework::Summary& summary() const { return summary_; }
  toolkit::RecordSet* cdsResumo() const { return set_.get(); }
  toolkit::RecordSet* cdsTotal() const { return total_.get(); }

  // The field the chart draws (REGISTROS or a sum's), and its bars.
  QString chartField() const;
  const std::vector<framework::ChartBar>& chartBars() const { return plan_.bars; }
  const framework::ChartPlan& chartPlan() const { return plan_; }
  void updateChart();
  // Bars the chart's view holds at its size.
  int chartBarRoom() const;

  // The groups as shown, then the totals row, to `path` (no dialog).
  void exportTo(const QString& path, framework::ExportFormat format);
  // The chart as shown, to `path` (no dialog): a PNG image at twice the
  // shown pixels, or a PDF page (by the suffix).
  void saveChart(const QString& path);
  // The chart laid out anew for `area` of `painter` (a page), its caption
  // under it; the window's chart is left as it was.
  void drawChart(QPainter& painter, const QRectF& area);

  // The commands, with their dialogs.
  void btnExportarClick(QObject* sender);
  void btnSalvarGraficoClick(QObject* sender);
  void btnFecharClick(QObject* sender);
  void actOrdenarClick(QObject* sender);
  void actAtalhosClick(QObject* sender);

 private:
  void bindColumns();
  QString fileBaseName() const;

  const toolkit::DataGrid& source_;
  std::vector<int> valueColumns_;
  QString screenCode_, tabTitle_, rowsDescription_;
  framework::RowsPeriod period_;
  std::vector<framework::SummaryGrouping> groupings_;
  // How the shown summary groups (its months and years are exported as dates).
  framework::SummaryPeriod grouped_ = framework::SummaryPeriod::Value;
  framework::Summary summary_;
  std::unique_ptr<toolkit::RecordSet> set_, total_;
  framework::ChartPlan plan_;
  int barRoom_ = 0;    // the room the plan was made for
  int labelRoom_ = 0;  // and the pixels of its bars' labels
};


// Shows the window modally over `grid`'s shown rows.
void Resumo(const toolkit::DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
            const QString& tabTitle, const QString& rowsDescription = {}, const framework::RowsPeriod& period = {});

}  // namespace framework
