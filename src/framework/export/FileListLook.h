// What the save dialog's list of files shows, as a Brazilian reads it: each
// file's date in the application's locale (Qt's dialog writes it in the
// system's, English on a machine set to C), and every column wide enough for
// its title ("Data de modificação" was cut).
#pragma once

#include <QStyledItemDelegate>

class QFileDialog;
class QFileSystemModel;

namespace framework {

class FileDateDelegate : public QStyledItemDelegate {
 public:
  FileDateDelegate(QFileSystemModel* files, QObject* parent);
  // The text a row shows in `index`'s column: the date column's in the
  // application's locale, the others as the model has them.
  QString textOf(const QModelIndex& index) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  QFileSystemModel* files_;
};

// Gives `dialog`'s detailed list (Qt's own dialog) the delegate above and
// columns no narrower than their titles.
void dressFileList(QFileDialog& dialog);

}  // namespace framework
