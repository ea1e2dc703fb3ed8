// Every window of the inquiry on the screen at the platform's scale: run by
// ctest at QT_SCALE_FACTOR 1.5 and 2 on a 1600×1000 screen and at 1 on
// 1366×768 (MRV_TEST_SCREEN names the screen's size in device pixels). Each
// window stands within the screen's available area, frame included; each of
// its labels and buttons shows whole, inside the window.
#include "test_filter_support.h"

#include "framework/net/CheckResultServ.h"
#include "framework/summary/TfrmResumo.h"
#include "framework/widgets/TfrmAtalhos.h"
#include "wire/keylist.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

using filtertest::FilterTest;

namespace {

std::string rectText(const QRect& r) {
  return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

class ScreensFit : public FilterTest {
 protected:
  static void expectFits(QWidget* window, const char* what) {
    SCOPED_TRACE(what);
    QApplication::processEvents();
    const QRect room = window->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << rectText(window->frameGeometry()) << " on " << rectText(room);
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->window() != window) continue;
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        button = nullptr;  // its text is its name, not shown
      if (!(label && !label->wordWrap() && !label->text().isEmpty()) && !(button && !button->text().isEmpty())) continue;
      const QString who = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
      EXPECT_GE(w->width(), w->minimumSizeHint().width())
          << who.toStdString() << " cut: " << w->width() << " for " << w->minimumSizeHint().width();
      const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
      EXPECT_TRUE(window->rect().contains(inWindow)) << who.toStdString() << " at " << rectText(inWindow) << " outside "
                                                     << rectText(window->rect());
    }
  }
};

TEST_F(ScreensFit, EveryWindowStandsWithinTheScreenAndShowsItsTextsWhole) {
  QScreen* display = QGuiApplication::primaryScreen();
  const QString expected = qEnvironmentVariable("MRV_TEST_SCREEN");
  if (!expected.isEmpty()) {
    // The logical size, rounded, times the factor: within a pixel of the
    // screen's.
    const QSizeF device = QSizeF(display->geometry().size()) * display->devicePixelRatio();
    const QStringList wanted = expected.split(QLatin1Char('x'));
    ASSERT_EQ(wanted.size(), 2);
    EXPECT_NEAR(device.width(), wanted[0].toDouble(), 1.0);
    EXPECT_NEAR(device.height(), wanted[1].toDouble(), 1.0);
  }
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    expectFits(d, "filter dialog");
    // The counts of long lists, each whole in its box, clear of the lookup button.
    QStringList options;
    for (const char* name : {"stLCliente", "stLProduto", "stLServico"}) {
      std::vector<std::string> keys;
      for (int k = 0; k < 10000; ++k) keys.push_back(std::to_string(k));
      options << QString::fromLatin1(name) + QLatin1Char('=') + QString::fromStdString(wire::formatKeyList(keys));
    }
    d->slOpcoes.setLines(options);
    d->slOpcoes.saveToFile(d->optionsPath());
    for (toolkit::RadioButton* lista : {d->rbtLCliente, d->rbtLLinhaProd, d->rbtLServico}) lista->click();
    d->btfLoadOpc->click();
    expectFits(d, "filter dialog with its counts");
    for (auto [count, button] : {std::pair{d->lblQtdCliente, d->btpCliente}, std::pair{d->lblQtdLinhaProduto, d->btpLinhaProduto},
                                 std::pair{d->lblQtdServico, d->btpServico}}) {
      SCOPED_TRACE(count->objectName().toStdString());
      EXPECT_TRUE(count->isVisible());
      EXPECT_EQ(count->text(), QStringLiteral("(10000)"));
      EXPECT_TRUE(count->parentWidget()->contentsRect().contains(count->geometry())) << rectText(count->geometry());
      EXPECT_FALSE(count->geometry().intersects(button->geometry()));
    }
    d->rbtLServico->click();
    whenPickList([&](framework::TfrmPesquisaLista* list) {
      expectFits(list, "pick list");
      list->cancel();
    });
    d->btpServico->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

  TfrmConsContResc* s = screen();
  s->cdsServico->loadPacket(CheckResultServ(
      s->netConsContResc->AppServer().call(QStringLiteral("GetServico"),
                                           {QStringLiteral(" "), QStringLiteral("T"), QStringLiteral(" "),
                                            QStringLiteral("T"), 0.0, 200000.0}),
      true, 0));
  s->mnuServicoClick(s->mnuServico);
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmResumo")) != nullptr; }, [] {
    auto* summary = static_cast<toolkit::Form*>(testsupport::visibleWindow(QStringLiteral("frmResumo")));
    expectFits(summary, "summary");
    // It takes any size from its minimum up, and that minimum, frame
    // included, fits the screen too; there its texts still show whole.
    EXPECT_NE(summary->minimumSize(), summary->maximumSize());
    const QRect room = summary->screen()->availableGeometry();
    const QSize frame = summary->frameGeometry().size() - summary->size();
    EXPECT_LE(summary->minimumWidth() + frame.width(), room.width());
    EXPECT_LE(summary->minimumHeight() + frame.height(), room.height());
    summary->resize(summary->minimumSize());
    expectFits(summary, "summary at its least size");
    summary->Close();
  });
  s->mnuResumoClick(s->mnuResumo);
  // The pivot's window likewise, at its size and at its least.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmTabelaDinamica")) != nullptr; }, [] {
    auto* pivot = static_cast<toolkit::Form*>(testsupport::visibleWindow(QStringLiteral("frmTabelaDinamica")));
    expectFits(pivot, "pivot");
    EXPECT_NE(pivot->minimumSize(), pivot->maximumSize());
    pivot->resize(pivot->minimumSize());
    expectFits(pivot, "pivot at its least size");
    pivot->Close();
  });
  s->mnuTabelaDinamicaClick(s->mnuTabelaDinamica);
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [] {
    auto* page = static_cast<toolkit::Form*>(testsupport::visibleWindow(QStringLiteral("frmAtalhos")));
    expectFits(page, "Atalhos");
    page->Close();
  });
  s->sbtAjudaClick(s->sbtAjuda);
  EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

}  // namespace
