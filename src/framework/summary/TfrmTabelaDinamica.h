// The "Tabela dinâmica" window of a grid screen: the rows a grid shows grouped
// down by one column and across by another (Pivot), each cell their count or
// the sum of a value column, totals per row, per column and overall (the
// screen's); sortable by any title; exported as the grids are (CSV, XLSX,
// PDF, the totals row last; months and years down as a spreadsheet's dates;
// the PDF ends with the chart); its chart as stacked columns. Modal and of
// any size from a minimum up, as the Resumo window.
#pragma once

#include "framework/export/GridExport.h"
#include "framework/summary/Pivot.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"

#include <memory>
#include <vector>

class QChartView;
class QComboBox;
class QPushButton;

namespace framework {

class TfrmTabelaDinamica : public toolkit::Form {
  Q_OBJECT

 public:
  TfrmTabelaDinamica(const toolkit::DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
                     const QString& tabTitle, const QString& rowsDescription = {},
                     const framework::RowsPeriod& period = {});
  ~TfrmTabelaDinamica() override;

  QComboBox* cbxLinhas;
  QComboBox* cbxColunas;
  QComboBox* cbxValor;
  toolkit::DataSource* dtsTabela;
  toolkit::DataGrid* dbgTabela;
  toolkit::DataSource* dtsTotal;
  toolkit::DataGrid* dbgTotal;
  QChartView* chtTabela;
  QPushButton* btnExportar;
  QPushButton* btnFechar;

  const framework::Pivot& pivot() const { return pivot_; }
  toolkit::RecordSet* cdsTabela() const { return set_.get(); }
  // Pivots by the combos' choices and shows the result.
  void update();
  // The rows as shown, then the totals row, to `path` (no dialog).
  void exportTo(const QString& path, framework::ExportFormat format);
  void btnExportarClick(QObject* sender);

 private:
  void bindColumns();

  const toolkit::DataGrid& source_;
  std::vector<int> valueColumns_;
  QString screenCode_, tabTitle_, rowsDescription_;
  framework::RowsPeriod period_;
  std::vector<framework::SummaryGrouping> groupings_;
  framework::Pivot pivot_;
  std::unique_ptr<toolkit::RecordSet> set_, total_;
};

// Shows the window modally over `grid`'s shown rows.
void TabelaDinamica(const toolkit::DataGrid& grid, std::vector<int> valueColumns, const QString& screenCode,
                    const QString& tabTitle, const QString& rowsDescription = {}, const framework::RowsPeriod& period = {});

}  // namespace framework
