#include "framework/app/LayoutFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QtEndian>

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

// The 16-bit big-endian field at `at` of the sfnt table `tag`; null where
// the face has no such table or it is too short.
uchar* sfntField(QByteArray& face, const char* tag, int at) {
  if (face.size() < 12) return nullptr;
  auto* data = reinterpret_cast<uchar*>(face.data());
  const int tables = qFromBigEndian<quint16>(data + 4);
  for (int i = 0; i < tables && 12 + 16 * (i + 1) <= face.size(); ++i) {
    const uchar* record = data + 12 + 16 * i;
    if (QByteArray(reinterpret_cast<const char*>(record), 4) != tag) continue;
    const quint32 offset = qFromBigEndian<quint32>(record + 8);
    const quint32 length = qFromBigEndian<quint32>(record + 12);
    if (quint32(at) + 2 > length || quint64(offset) + length > quint64(face.size())) return nullptr;
    return data + offset + at;
  }
  return nullptr;
}

// fonts-wine's Tahoma Bold has the widths of a bold Tahoma but the strokes of
// the regular one: as it is, a bold caption draws as heavy as a regular one
// (the same ink, only spaced wider). Qt's FreeType engine emboldens the
// strokes of a face that is not bold itself (no bold flag, weight class under
// 700) when a bold text asks for it, so the face is handed over as a
// demibold: its widths stay, its strokes are drawn bold. The face's data is
// otherwise untouched; FreeType does not check the tables' sums.
QByteArray asDemiBold(QByteArray face) {
  uchar* weightClass = sfntField(face, "OS/2", 4);
  uchar* fsSelection = sfntField(face, "OS/2", 62);
  uchar* macStyle = sfntField(face, "head", 44);
  if (!weightClass || !fsSelection || !macStyle) return {};
  qToBigEndian<quint16>(600, weightClass);
  qToBigEndian<quint16>(qFromBigEndian<quint16>(fsSelection) & ~quint16(0x20), fsSelection);  // bit 5: bold
  qToBigEndian<quint16>(qFromBigEndian<quint16>(macStyle) & ~quint16(0x01), macStyle);        // bit 0: bold
  return face;
}

// Whether the face added is of `family`.
bool addWineFace(const QString& file, bool emboldened, const QString& family) {
  int id = -1;
  if (!emboldened) {
    id = QFontDatabase::addApplicationFont(kWineFonts + file);
  } else {
    QFile in(kWineFonts + file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray face = asDemiBold(in.readAll());
    if (!face.isEmpty()) id = QFontDatabase::addApplicationFontFromData(face);
  }
  return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family, Qt::CaseInsensitive);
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
  if (!found) {
    found = addWineFace(QStringLiteral("tahoma.ttf"), false, kFallback);
    found = addWineFace(QStringLiteral("tahomabd.ttf"), true, kFallback) || found;
  }
  if (!found) return;
  QFont::insertSubstitution(kLayoutFace, kFallback);
  s.family = kFallback;
}

QString layoutFontFamily() { return state().family; }
