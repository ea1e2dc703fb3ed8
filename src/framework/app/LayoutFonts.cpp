#include "framework/app/LayoutFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

const QString kLayoutFace = QStringLiteral("MS Sans Serif");
const QString kFallback = QStringLiteral("Tahoma");
// Where Debian's fonts-wine puts its faces.
const QString kWineFonts = QStringLiteral("/usr/share/wine/fonts/");

struct State {
  bool installed = false;
  QString family;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void installLayoutFonts() {
  State& s = state();
  if (s.installed) return;
  s.installed = true;
  // Looked up in the list of families, not through hasFamily(), which asks
  // fontconfig to resolve the name as an alias: at start that costs as much
  // as the rest of the font set-up.
  bool found = QFontDatabase::families().contains(kFallback, Qt::CaseInsensitive);
  if (!found)
    for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
      const int id = QFontDatabase::addApplicationFont(kWineFonts + file);
      if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFallback, Qt::CaseInsensitive)) found = true;
    }
  if (!found) return;
  QFont::insertSubstitution(kLayoutFace, kFallback);
  s.family = kFallback;
}

QString layoutFontFamily() { return state().family; }
