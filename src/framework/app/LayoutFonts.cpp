#include "framework/app/LayoutFonts.h"

#include <QFont>
#include <QFontDatabase>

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
  if (!QFontDatabase::hasFamily(kFallback))
    for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")})
      QFontDatabase::addApplicationFont(kWineFonts + file);
  if (!QFontDatabase::hasFamily(kFallback)) return;
  QFont::insertSubstitution(kLayoutFace, kFallback);
  s.family = kFallback;
}

QString layoutFontFamily() { return state().family; }
