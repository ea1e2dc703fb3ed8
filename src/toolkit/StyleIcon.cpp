#include "toolkit/StyleIcon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace toolkit {

namespace {

// The name of Qt's own images of an icon (":/qt-project.org/styles/commonstyle/
// images/NAME-SIZE.png"), for the icons read this way.
const char* imageName(QStyle::StandardPixmap which) {
  switch (which) {
    case QStyle::SP_MediaSkipBackward: return "media-skip-backward";
    case QStyle::SP_MediaSeekBackward: return "media-seek-backward";
    case QStyle::SP_MediaSeekForward: return "media-seek-forward";
    case QStyle::SP_MediaSkipForward: return "media-skip-forward";
    case QStyle::SP_FileDialogNewFolder: return "newdirectory";
    case QStyle::SP_TrashIcon: return "trash";
    case QStyle::SP_FileDialogDetailedView: return "viewdetailed";
    case QStyle::SP_DialogApplyButton: return "standardbutton-apply";
    case QStyle::SP_DialogCancelButton: return "standardbutton-cancel";
    case QStyle::SP_BrowserReload: return "refresh";
    default: return nullptr;
  }
}

// The image an icon of these sizes draws at `pixels`: the smallest one at
// least that large (a larger one is scaled down), as QIcon picks it. An image
// a little smaller than its name says (one is 15 pixels wide) is drawn by QIcon
// from several sizes at once: none then, and the style's icon is taken.
QString imageFor(const char* name, int pixels) {
  for (int size : {16, 24, 32, 128}) {
    if (size < pixels) continue;
    const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                             .arg(QLatin1String(name))
                             .arg(size);
    if (!QFile::exists(path)) continue;
    const QSize actual = QImageReader(path).size();  // from the image's header
    return actual.width() >= pixels && actual.height() >= pixels ? path : QString();
  }
  return {};
}

}  // namespace

QPixmap disabledPixmap(const QPixmap& normal) {
  QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Grey, lighter, and at about a third of its strength.
      const int grey = 128 + qGray(line[x]) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 35 / 100);
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(normal.devicePixelRatio());
  return pixmap;
}

namespace {

// `icon` with its disabled image made from its normal one at `size`.
QIcon withDisabledImage(const QIcon& icon, const QWidget* widget, int size) {
  const QPixmap normal = icon.pixmap(QSize(size, size), widget->devicePixelRatioF());
  QIcon out;
  out.addPixmap(normal, QIcon::Normal);
  out.addPixmap(disabledPixmap(normal), QIcon::Disabled);
  return out;
}

QIcon readStyleIcon(QStyle::StandardPixmap which, const QWidget* widget, int size) {
  QStyle* style = widget->style();
  const char* name = imageName(which);
  // Qt's common style draws its own images unless a desktop icon theme gives one.
  if (!name || !QIcon::themeName().isEmpty() || style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    return style->standardIcon(which, nullptr, widget);
  const int pixels = int(std::ceil(size * widget->devicePixelRatioF()));
  static QHash<QString, QIcon> kept;  // one read per image and process
  const QString path = imageFor(name, pixels);
  if (path.isEmpty()) return style->standardIcon(which, nullptr, widget);
  auto found = kept.find(path);
  if (found == kept.end()) found = kept.insert(path, QIcon(path));
  return *found;
}

}  // namespace

QIcon styleIcon(QStyle::StandardPixmap which, const QWidget* widget, int size) {
  return withDisabledImage(readStyleIcon(which, widget, size), widget, size);
}

}  // namespace toolkit
