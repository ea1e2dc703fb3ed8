/*
 * Collects a screen's shortcuts as pairs of command and key and shows them in a read-only,
 * two-column modal table. The pairs are read from the live actions of the menus and the screen,
 * then come the menus' access keys, the fixed grid keys and whatever the caller adds. The finished
 * list is handed to the form, which only displays it and never looks at the screen itself. Nothing
 * is kept between openings, so each one reads the actions again.
 */
#include "framework/widgets/TfrmAtalhos.h"

#include "toolkit/ErrorReport.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Key names as a Brazilian keyboard prints them.
QString keyText(const QKeySequence& key) {
  // PortableText gives the untranslated key names whatever the language of the program, so the
  // replacement finds its word: "Ctrl+Return" becomes "Ctrl+Enter".
  QString text = key.toString(QKeySequence::PortableText);
  text.replace(QStringLiteral("Return"), QStringLiteral("Enter"));
  return text;
}

// The first pass drops every "&" that no other "&" follows, which already turns "&&" into "&"; the
// second shortens the longer runs. "&&&Fechar" becomes "&&Fechar" and then "&Fechar", and
// "&Abrir..." ends as "Abrir".
QString plainCaption(QString caption) {
  caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
  if (caption.endsWith(QStringLiteral("..."))) caption.chop(3);
  return caption;
}

// The letter after the single "&" of a caption, if any.
QChar accessKey(const QString& caption) {
  // The loop stops one character early because it reads the next one, so a trailing "&" gives no
  // key. A "&&" is stepped over whole: "A && &B" gives B, not the second "&".
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

}  // namespace

QList<QPair<QString, QString>> framework::TfrmAtalhos::commandsOf(const QWidget* screen) {
  QList<QPair<QString, QString>> list;
  QList<const QAction*> seen;
  auto add = [&](const QAction* a) {
    // An action that is both in a menu and on the screen is listed once, at its place in the menu,
    // because the menus are read first.
    if (!a || a->isSeparator() || a->shortcut().isEmpty() || seen.contains(a)) return;
    seen << a;
    list << qMakePair(plainCaption(a->text()), keyText(a->shortcut()));
  };
  const QMenuBar* bar = screen->findChild<QMenuBar*>();
  if (bar)
    for (const QAction* top : bar->actions())
      if (const QMenu* menu = top->menu())
        for (const QAction* a : menu->actions()) add(a);
  for (const QAction* a : screen->actions()) add(a);
  if (bar)
    for (const QAction* top : bar->actions()) {
      // A top entry without an access key returns the null QChar and gets no row.
      const QChar key = accessKey(top->text());
      if (!key.isNull())
        list << qMakePair(QStringLiteral("Menu %1").arg(plainCaption(top->text())), QStringLiteral("Alt+%1").arg(key));
    }
  return list;
}

QList<QPair<QString, QString>> framework::TfrmAtalhos::shortcutsOf(const QWidget* screen) {
  QList<QPair<QString, QString>> list = commandsOf(screen);
  list << qMakePair(QStringLiteral("Copiar a linha ou as células selecionadas da grade"), QStringLiteral("Ctrl+C"))
       << qMakePair(QStringLiteral("Selecionar células da grade"), QStringLiteral("Shift+Setas"))
       << qMakePair(QStringLiteral("Selecionar toda a grade"), QStringLiteral("Ctrl+A"))
       << qMakePair(QStringLiteral("Menu da coluna da grade (ordenar)"), QStringLiteral("Menu / Shift+F10"))
       << qMakePair(QStringLiteral("Primeira / última linha da grade"), QStringLiteral("Ctrl+Home / Ctrl+End"))
       << qMakePair(QStringLiteral("Próximo / anterior controle (fora da grade)"), QStringLiteral("Tab / Shift+Tab"));
  return list;
}

framework::TfrmAtalhos::TfrmAtalhos(const QList<QPair<QString, QString>>& shortcuts) {
  setObjectName(QStringLiteral("frmAtalhos"));
  setCaption(QStringLiteral("Atalhos"));
  resize(520, 420);
  auto* layout = new QVBoxLayout(this);
  grdAtalhos = new QTableWidget(int(shortcuts.size()), 2, this);
  grdAtalhos->setObjectName(QStringLiteral("grdAtalhos"));
  grdAtalhos->setHorizontalHeaderLabels({QStringLiteral("Comando"), QStringLiteral("Atalho")});
  grdAtalhos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdAtalhos->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdAtalhos->verticalHeader()->hide();
  grdAtalhos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grdAtalhos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  for (int r = 0; r < int(shortcuts.size()); ++r) {
    grdAtalhos->setItem(r, 0, new QTableWidgetItem(shortcuts[r].first));
    grdAtalhos->setItem(r, 1, new QTableWidgetItem(shortcuts[r].second));
  }
  layout->addWidget(grdAtalhos, 1);
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  layout->addWidget(btnFechar, 0, Qt::AlignRight);
  connect(btnFechar, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { Close(); }); });
  // showShortcuts holds the page as a local variable, so closing may only hide it; the end of that
  // function destroys it.
  onClose = [](QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; };
}

// Escape and both Enter keys close the page, since there is nothing in it to confirm or discard.
// The other keys keep the base form's handling.
void framework::TfrmAtalhos::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      toolkit::guarded([this] { Close(); });
      event->accept();
      return;
    default:
      toolkit::Form::keyPressEvent(event);
  }
}

void framework::showShortcuts(QWidget* screen, const framework::ShortcutSections& sections,
                               const QList<QPair<QString, QString>>& screenKeys) {
  // The list is complete before the page exists, and ShowModal keeps the page alive until it is
  // closed. A row "Aplicar" of a section titled "Filtro" is shown as "Filtro: Aplicar".
  QList<QPair<QString, QString>> keys = framework::TfrmAtalhos::shortcutsOf(screen) + screenKeys;
  for (const auto& [title, rows] : sections)
    for (const auto& [command, key] : rows) keys << qMakePair(QStringLiteral("%1: %2").arg(title, command), key);
  framework::TfrmAtalhos page(keys);
  page.ShowModal();
}
