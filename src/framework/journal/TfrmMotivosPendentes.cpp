/*
 * Lists journal entries in a read-only table and saves the same list as semicolon-separated text.
 * The table and the file both take their titles from headers() and their values from cells(), so
 * they agree on columns and formats. The dialog keeps its own copy of the entries, and
 * exportList() builds the file from that copy through csv(), which is static and needs no dialog.
 */
#include "framework/journal/TfrmMotivosPendentes.h"

#include "framework/export/SaveFileDialog.h"
#include "framework/messages/TMessages.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace framework {

namespace {

// The order must match cells(): the table is sized by this list but filled from that one. A column
// added here needs its value there, and the width limit in the constructor counts columns by
// position.
const QStringList& headers() {
  static const QStringList h{QStringLiteral("Digitado em"), QStringLiteral("Tela"), QStringLiteral("Aba"),
                             QStringLiteral("Linha"), QStringLiteral("Motivo anterior"),
                             QStringLiteral("Motivo digitado")};
  return h;
}

// A null text becomes an empty cell, so neither the table nor the file tells a missing reason from
// an empty one. Times are shown in the workstation's local time.
QStringList cells(const JournalEntry& e) {
  auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
  return {e.typedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), e.screen, e.tab, e.row,
          text(e.oldText), text(e.newText)};
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles the quotes
// inside. For example, a;"b" becomes "a;""b""", while plain text passes unchanged.
QString csvField(QString s) {
  if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
      s.contains(QLatin1Char('\r')))
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
  return s;
}

}  // namespace

QString TfrmMotivosPendentes::csv(const std::vector<JournalEntry>& entries) {
  // Fields are quoted before the join, so a semicolon inside a reason does not start a new column.
  // The last line ends in CR LF too, and an empty list gives the header line alone.
  auto line = [](const QStringList& fields) {
    QStringList out;
    for (const QString& f : fields) out << csvField(f);
    return out.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  };
  QString out = line(headers());
  for (const JournalEntry& e : entries) out += line(cells(e));
  return out;
}

TfrmMotivosPendentes::TfrmMotivosPendentes(const std::vector<JournalEntry>& entries, const QString& server,
                                           QWidget* parent)
    : QDialog(parent), entries_(entries) {
  setObjectName(QStringLiteral("frmMotivosPendentes"));
  setWindowTitle(QStringLiteral("Motivos que não chegaram ao servidor"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Digitados nesta estação para %1:").arg(server), this));
  auto* table = new QTableWidget(static_cast<int>(entries.size()), headers().size(), this);
  table->setObjectName(QStringLiteral("grdMotivos"));
  table->setAccessibleName(QStringLiteral("Motivos que não chegaram ao servidor"));
  table->setHorizontalHeaderLabels(headers());
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
    const QStringList row = cells(entries[std::size_t(r)]);
    for (int c = 0; c < row.size(); ++c) {
      auto* item = new QTableWidgetItem(row[c]);
      item->setToolTip(row[c]);
      table->setItem(r, c, item);
    }
  }
  table->resizeColumnsToContents();
  // The long texts take what is left; each shows whole in its tooltip.
  for (int c = 3; c < headers().size(); ++c) table->setColumnWidth(c, qMin(table->columnWidth(c), 240));
  // Heights are measured after the widths are capped: a text column cut from 600 to 240 pixels
  // wraps, and its row then needs more lines.
  table->resizeRowsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(QStringLiteral("&Exportar..."), QDialogButtonBox::ActionRole);
  save->setObjectName(QStringLiteral("btnExportar"));
  QPushButton* close = buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("btnFechar"));
  close->setDefault(true);
  // Nothing is connected to the button box's own signals, so each button is wired through its
  // click.
  connect(save, &QPushButton::clicked, this, &TfrmMotivosPendentes::exportList);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(1100, 340);
}

void TfrmMotivosPendentes::exportList() {
  QString path;
  int type = 0;
  if (!askSaveFile(this, QStringLiteral("dlgExportarMotivos"), QStringLiteral("Exportar motivos"),
                   {{QStringLiteral("Arquivo CSV (*.csv)"), QStringLiteral("csv")}}, QStringLiteral("motivos-pendentes"),
                   path, type))
    return;
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // export leaves an existing file as it was.
  QSaveFile file(path);
  // The BOM lets a spreadsheet read the accents as UTF-8.
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + csv(entries_).toUtf8();
  // The steps run in this order and the first failure skips the rest. A short write counts as a
  // failure, so a truncated list is not committed.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    MessageDlg(QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()), mtError, mbOK);
}

}  // namespace framework
