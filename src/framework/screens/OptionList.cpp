/*
 * Keeps options as an ordered list of "name=value" lines and finds them by a linear search on the
 * text before the first '='. Loading replaces the whole list, and saving writes it out in the same
 * order. The two escape helpers must stay exact opposites, or saved values change when they are
 * read back.
 */
#include "framework/screens/OptionList.h"

#include "framework/messages/ErrorText.h"
#include "toolkit/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QFile>

using framework::withCause;

int framework::OptionList::indexOf(const QString& name) const {
  for (int i = 0; i < lines_.size(); ++i) {
    const QString& line = lines_[i];
    const int eq = line.indexOf(QLatin1Char('='));
    // The whole name must match, case included: "a" does not find "ab=1". A name must not contain
    // '=' itself.
    if (eq >= 0 && QStringView(line).left(eq) == name) return i;
  }
  return -1;
}

QString framework::OptionList::Values(const QString& name) const {
  const int i = indexOf(name);
  if (i < 0) return {};
  const QString& line = lines_[i];
  // Later '=' signs belong to the value: "a=b=c" gives "b=c".
  return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void framework::OptionList::setValues(const QString& name, const QString& value) {
  const int i = indexOf(name);
  if (value.isEmpty()) {
    if (i >= 0) lines_.removeAt(i);
    return;
  }
  const QString line = name + QLatin1Char('=') + value;
  if (i >= 0)
    lines_[i] = line;
  else
    lines_.append(line);
}

// One line per option; a value's line breaks and backslashes are escaped so
// any picked key survives the file.
namespace {
QString escape(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r'))
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}
QString unescape(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    // A backslash takes the next character with it, so the saved text C:\\new reads back as C:\new
    // and its n is not taken for a line break. A lone backslash at the end is kept.
    if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
      const QChar n = s[++i];
      out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

void framework::OptionList::loadFromFile(const QString& path) {
  lines_.clear();
  QFile file(path);
  // A missing file is no error: the list just stays empty.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw toolkit::Error(withCause(QStringLiteral("Não foi possível ler as opções salvas em \"%1\"").arg(path), file.errorString()));
  for (const QByteArray& raw : file.readAll().split('\n')) {
    // Unescaping must follow the split, or a line break inside a value would cut it in two.
    const QString line = unescape(QString::fromUtf8(raw));
    if (line.contains(QLatin1Char('='))) lines_.append(line);
  }
}

void framework::OptionList::saveToFile(const QString& path) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw toolkit::Error(withCause(QStringLiteral("Não foi possível salvar as opções em \"%1\"").arg(path), file.errorString()));
  for (const QString& line : lines_) file.write(escape(line).toUtf8() + '\n');
  // QSaveFile replaces the old file only here, so after a failed write the previous options
  // remain.
  if (!file.commit())
    throw toolkit::Error(withCause(QStringLiteral("Não foi possível salvar as opções em \"%1\"").arg(path), file.errorString()));
}
