// Saved filter options: "name=value" lines. Reading a name the list does not
// hold yields empty text; writing empty text removes the line.
#pragma once

#include <QString>
#include <QStringList>

namespace framework {

class OptionList {
 public:
  QString Values(const QString& name) const;
  void setValues(const QString& name, const QString& value);

  const QStringList& lines() const { return lines_; }
  void setLines(QStringList lines) { lines_ = std::move(lines); }
  int Count() const { return static_cast<int>(lines_.size()); }

  // Kept in a file of its own per user and screen code.
  void loadFromFile(const QString& path);
  void saveToFile(const QString& path) const;

 private:
  int indexOf(const QString& name) const;
  QStringList lines_;
};

}  // namespace framework
