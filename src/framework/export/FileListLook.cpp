/*
 * Adjusts the detailed file list of Qt's own file dialog. dressFileList() finds the list, gives it
 * the date delegate and then widens narrow columns; the delegate replaces the text just before a
 * cell is painted.
 */
#include "framework/export/FileListLook.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

namespace framework {

namespace {
constexpr int kDateColumn = 3;  // QFileSystemModel: name, size, type, date
}

FileDateDelegate::FileDateDelegate(QFileSystemModel* files, QObject* parent)
    : QStyledItemDelegate(parent), files_(files) {}

QString FileDateDelegate::textOf(const QModelIndex& index) const {
  if (index.column() == kDateColumn && files_) {
    const QDateTime when = files_->lastModified(index);
    if (when.isValid()) return QLocale().toString(when, QLocale::ShortFormat);
  }
  return index.data(Qt::DisplayRole).toString();
}

void FileDateDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // After the base call, which fills in the model's own text and would overwrite this one.
  if (index.column() == kDateColumn) option->text = textOf(index);
}

void dressFileList(QFileDialog& dialog) {
  // Qt's name for the list inside its own dialog; where no such child exists, nothing is changed.
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  // lastModified() needs indexes of the file model itself, so another model keeps its delegate.
  // The tree owns the new one as its parent.
  if (auto* files = qobject_cast<QFileSystemModel*>(tree->model()))
    tree->setItemDelegate(new FileDateDelegate(files, tree));
  QHeaderView* header = tree->header();
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                     header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 8;
  for (int i = 0; i < header->count(); ++i) {
    const QString title = tree->model()->headerData(i, Qt::Horizontal).toString();
    const int need = header->fontMetrics().horizontalAdvance(title) + margin;
    if (header->sectionSize(i) < need) header->resizeSection(i, need);
  }
}

}  // namespace framework
