// "Ver...": the reasons this workstation holds for the server, each with its
// screen, tab, row as the grid showed it, when it was typed, the text it was
// made from and the text typed; the list can be saved as a CSV file.
#pragma once

#include "framework/journal/ReasonJournal.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace framework {

class TfrmMotivosPendentes : public QDialog {
  Q_OBJECT
 public:
  TfrmMotivosPendentes(const std::vector<JournalEntry>& entries, const QString& server, QWidget* parent);
  // The list as CSV (";"-separated, UTF-8), header first.
  static QString csv(const std::vector<JournalEntry>& entries);

 private:
  void exportList();
  std::vector<JournalEntry> entries_;
};

}  // namespace framework
