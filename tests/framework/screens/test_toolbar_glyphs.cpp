// The command buttons' glyphs: the icon theme's where it has them, drawn
// ones where not, a disabled image that is plainly off, and each built once.
#include "fixtures/grid_screen.h"
#include "framework/widgets/ToolbarGlyphs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using gridtest::Screen;

namespace {

// Checks the toolbar icons by cache key, to tell whether an icon is shared, and by pixels, to tell
// what it looks like. imageOf renders a mode at kGlyphSize into unpremultiplied ARGB32, so colour
// and alpha can be compared separately. The last test swaps the process-wide icon theme for a
// temporary one and builds its icons with buildToolbarGlyph, since toolbarGlyph hands out shared
// icons that may date from another theme.
QImage imageOf(const QIcon& icon, QIcon::Mode mode) {
  return icon.pixmap(QSize(kGlyphSize, kGlyphSize), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(ToolbarGlyphs, EachButtonShowsTheGlyphOfItsCommandBuiltOnceForEveryScreen) {
  Screen first, second;
  struct Button {
    // A pointer to member lets one table row pick the same button on both screens.
    TButtonFlat* TfrmPadraoGrid::*button;
    Glyph glyph;
  };
  const std::vector<Button> buttons{
      {&TfrmPadraoGrid::sbtIncluir, Glyph::Add},       {&TfrmPadraoGrid::sbtAlterar, Glyph::Edit},
      {&TfrmPadraoGrid::sbtExcluir, Glyph::Delete},    {&TfrmPadraoGrid::sbtProcurar, Glyph::Find},
      {&TfrmPadraoGrid::sbtVerificar, Glyph::Refresh}, {&TfrmPadraoGrid::sbtConfirmar, Glyph::Apply},
      {&TfrmPadraoGrid::sbtCancelar, Glyph::Cancel},   {&TfrmPadraoGrid::sbtImprimir, Glyph::Print},
      {&TfrmPadraoGrid::sbtAjuda, Glyph::Help},        {&TfrmPadraoGrid::sbtFechar, Glyph::Close}};
  std::vector<QImage> seen;
  for (const Button& b : buttons) {
    const QIcon icon = (first.form.get()->*b.button)->icon();
    SCOPED_TRACE((first.form.get()->*b.button)->objectName().toStdString());
    // Copies of a QIcon share its cache key while separately built icons differ, so equal keys
    // show sharing, not mere likeness.
    EXPECT_EQ(icon.cacheKey(), toolbarGlyph(b.glyph).cacheKey());
    EXPECT_EQ(icon.cacheKey(), (second.form.get()->*b.button)->icon().cacheKey()) << "built once";
    const QImage image = imageOf(icon, QIcon::Normal);
    for (const QImage& other : seen) EXPECT_NE(image, other) << "each command its own glyph";
    seen.push_back(image);
  }
}

TEST(ToolbarGlyphs, TheDisabledImageIsGreyAndFaint) {
  // Runs from 0 to Filter's value; a glyph numbered after Filter would go unchecked.
  for (int g = 0; g <= int(Glyph::Filter); ++g) {
    SCOPED_TRACE(g);
    const QIcon icon = toolbarGlyph(Glyph(g));
    const QImage normal = imageOf(icon, QIcon::Normal);
    const QImage disabled = imageOf(icon, QIcon::Disabled);
    ASSERT_EQ(normal.size(), disabled.size());
    qint64 normalInk = 0, disabledInk = 0;
    bool coloured = false, grey = true;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x) {
        const QColor n = QColor::fromRgba(normal.pixel(x, y));
        const QColor d = QColor::fromRgba(disabled.pixel(x, y));
        normalInk += n.alpha();
        disabledInk += d.alpha();
        // One clearly opaque coloured pixel is enough here, whereas a single visible coloured
        // pixel in the disabled image breaks grey. Fully transparent pixels are skipped, as their
        // colour is never seen.
        if (n.alpha() > 128 && (n.red() != n.green() || n.green() != n.blue())) coloured = true;
        if (d.alpha() > 0 && (d.red() != d.green() || d.green() != d.blue())) grey = false;
      }
    EXPECT_GT(normalInk, 0);
    EXPECT_TRUE(coloured) << "the enabled glyph has its colours";
    EXPECT_TRUE(grey);
    // Ink is the sum of alpha: with 20000 in the normal image, the disabled one passes at 9999 and
    // fails at 10000.
    EXPECT_LT(disabledInk * 2, normalInk) << "the disabled glyph is at most half as strong";
  }
}

TEST(ToolbarGlyphs, TheIconThemesIconComesFirstInTheOrderOfItsNames) {
  QTemporaryDir themes;
  const QString folder = themes.filePath(QStringLiteral("teste/18x18/actions"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile index(themes.filePath(QStringLiteral("teste/index.theme")));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=teste\nDirectories=18x18/actions\n\n[18x18/actions]\nSize=18\nType=Fixed\n");
  index.close();
  // An ASSERT in a lambda leaves only the lambda, so after a failed save the test runs on and the
  // colour checks fail as well.
  auto solid = [&](const char* name, const QColor& colour) {
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
  };
  solid("edit-find", Qt::magenta);
  solid("document-save", Qt::cyan);  // the second name of the apply command

  // The theme settings outlive this test but its folder does not. They are put back before the
  // first expectation, so a failed check cannot leave them changed.
  const QStringList savedPaths = QIcon::themeSearchPaths();
  const QString savedName = QIcon::themeName();
  QIcon::setThemeSearchPaths({themes.path()});
  QIcon::setThemeName(QStringLiteral("teste"));
  const QColor find = imageOf(buildToolbarGlyph(Glyph::Find), QIcon::Normal).pixelColor(9, 9);
  // The theme has no dialog-ok-apply, so the lookup moves on to document-save and finds cyan.
  const QColor apply = imageOf(buildToolbarGlyph(Glyph::Apply), QIcon::Normal).pixelColor(9, 9);
  const QColor help = imageOf(buildToolbarGlyph(Glyph::Help), QIcon::Normal).pixelColor(9, 9);
  QIcon::setThemeName(savedName);
  QIcon::setThemeSearchPaths(savedPaths);

  EXPECT_EQ(find, QColor(Qt::magenta));
  EXPECT_EQ(apply, QColor(Qt::cyan));
  EXPECT_EQ(glyphThemeNames(Glyph::Apply), (QStringList{QStringLiteral("dialog-ok-apply"), QStringLiteral("document-save")}));
  // Not in the theme: the drawn glyph.
  EXPECT_EQ(help, imageOf(toolbarGlyph(Glyph::Help), QIcon::Normal).pixelColor(9, 9));
  EXPECT_NE(help, QColor(Qt::magenta));
}

}  // namespace
