// A reason typed on this workstation that never reached the server, whose row
// another user has changed since: both texts side by side, and the choice.
#pragma once

#include "framework/journal/ReasonJournal.h"

#include <QDialog>

namespace framework {

class TfrmConflitoMotivo : public QDialog {
  Q_OBJECT
 public:
  enum Choice { KeepTyped = 1, KeepStored = 2, Later = 0 };
  TfrmConflitoMotivo(const JournalEntry& entry, const QVariant& storedText, QWidget* parent);
};

}  // namespace framework
