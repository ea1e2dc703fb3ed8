// The filter dialog: layout, radio pairs, F9, snapshot and its restore, the
// criteria check and the saved options.
#include "test_filter_support.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

using filtertest::date;
using filtertest::FilterTest;

namespace {

// Adds a measure of drawn text, which lets a test compare how heavy two fonts look on screen
// instead of trusting the weight they report.
class FilterDialog : public FilterTest {
 protected:
  // The ink of `text` as `font` draws it: the darkness of its pixels, in
  // whole pixels' worth.
  static double ink(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    // The extra 8 pixels leave a margin of 4 on each side, so strokes that reach beyond the text's
    // advance or line height are not cut off and lost from the sum.
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
      // The painter lives in its own block, so that it has finished with the image before the
      // pixels are read.
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      // drawText takes the baseline as its y, hence the ascent on top of the margin; with the
      // margin alone, most of the text would lie above the image.
      painter.drawText(4, 4 + metrics.ascent(), text);
    }
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
      const uchar* line = image.constScanLine(y);
      // White is 255 and adds nothing, black adds 255. After the division by 255 a black pixel
      // counts as 1 and a smoothed edge pixel of grey 155 as 100/255, about 0.39.
      for (int x = 0; x < image.width(); ++x) sum += 255 - line[x];
    }
    return sum / 255;
  }
};

// A first showing has to leave the snapshot alone, which is checked by planting a client list in
// it beforehand and looking for that list after the dialog has closed.
TEST_F(FilterDialog, FirstShowingHasTheLayoutsStateAndRestoresNothing) {
  TfrmFiltroContResc* d = dlg();
  // Something a restore would put back, were one to run.
  d->Filtro.Dados.boListaCliente = true;
  d->Filtro.Dados.stListaCliente = QStringLiteral("'x'");
  showDialog([&] {
    EXPECT_EQ(d->size(), QSize(363, 163));
    EXPECT_EQ(d->caption(), QStringLiteral("Filtro de Contrato Rescindido"));
    EXPECT_EQ(d->lblCodTela->text(), QStringLiteral("MRV52801"));
    EXPECT_EQ(d->lblCodTela->width(), 52);
    EXPECT_EQ(d->panMenu->geometry(), QRect(308, 0, 55, 163));
    struct Box {
      QGroupBox* box;
      const char* caption;
      QRect rect;
    };
    // The rectangles are relative to the parent widget, so they hold only together with the check
    // that grbFiltroPadrao is that parent.
    for (const Box& b : {Box{d->grbCliente, "Cliente", {6, 10, 143, 72}},
                         Box{d->grbDtRescisao, "Dt. Rescisão", {151, 10, 143, 72}},
                         Box{d->grbLinhaProduto, "Linha de Produto", {6, 85, 143, 72}},
                         Box{d->grbServico, "Serviço", {151, 85, 143, 72}}}) {
      EXPECT_EQ(b.box->title(), QString::fromUtf8(b.caption));
      EXPECT_EQ(b.box->geometry(), b.rect) << b.caption;
      EXPECT_EQ(b.box->parentWidget(), d->grbFiltroPadrao);
      EXPECT_TRUE(b.box->font().bold());
      EXPECT_EQ(b.box->font().pixelSize(), 11);
      // Drawn bold, not only asked so: the face found has a bold weight.
      EXPECT_GE(QFontInfo(b.box->font()).weight(), int(QFont::DemiBold))
          << b.caption << " in " << QFontInfo(b.box->font()).family().toStdString() << " "
          << QFontInfo(b.box->font()).styleName().toStdString();
      // The caption is measured once in its own font and once in the font of a radio; equal widths
      // would mean that both were given the same face.
      EXPECT_NE(QFontMetrics(b.box->font()).horizontalAdvance(b.box->title()),
                QFontMetrics(d->rbtTCliente->font()).horizontalAdvance(b.box->title()))
          << b.caption << ": the bold face is wider";
    }
    // The bold of the surrounding box must not pass down to the date edits, although the labels
    // next to them are bold.
    EXPECT_FALSE(d->depDtRescIni->font().bold());
    EXPECT_EQ(d->depDtRescIni->font().pixelSize(), 11);
    EXPECT_TRUE(d->lblAte->font().bold());
    EXPECT_EQ(d->lblDe->text(), QStringLiteral("de"));
    EXPECT_EQ(d->lblAte->text(), QStringLiteral("até"));
    EXPECT_EQ(d->depDtRescIni->geometry(), QRect(32, 16, 100, 21));
    EXPECT_EQ(d->depDtRescFin->geometry(), QRect(32, 41, 100, 21));
    EXPECT_TRUE(EmptyString(d->depDtRescIni->Text()));

    for (toolkit::RadioButton* todos : {d->rbtTCliente, d->rbtTLinhaProd, d->rbtTServico}) {
      EXPECT_TRUE(todos->isChecked()) << todos->objectName().toStdString();
      EXPECT_EQ(todos->text(), QStringLiteral("Todos"));
      EXPECT_EQ(todos->geometry(), QRect(8, 19, 113, 17));
    }
    for (toolkit::RadioButton* lista : {d->rbtLCliente, d->rbtLLinhaProd, d->rbtLServico}) {
      EXPECT_FALSE(lista->isChecked());
      EXPECT_EQ(lista->geometry(), QRect(8, 43, 113, 17));
    }
    struct Lookup {
      TBtnPesquisa* button;
      toolkit::RadioButton* associate;
      toolkit::DataSource* source;
    };
    for (const Lookup& l : {Lookup{d->btpCliente, d->rbtLCliente, d->dtsCliente},
                            Lookup{d->btpLinhaProduto, d->rbtLLinhaProd, d->dtsLinhaProduto},
                            Lookup{d->btpServico, d->rbtLServico, d->dtsServico}}) {
      EXPECT_FALSE(l.button->isEnabled());
      EXPECT_EQ(l.button->toolTip(), QStringLiteral("Pesquisar"));
      EXPECT_EQ(l.button->geometry(), QRect(72, 42, 21, 21));
      EXPECT_EQ(l.button->Associate, l.associate);
      EXPECT_EQ(l.button->DataSource, l.source);
    }
    // Tab order: client box, dates, product lines ("Lista" first), services.
    const QList<QWidget*> order{d->rbtTCliente,   d->rbtLCliente,   d->depDtRescIni, d->depDtRescFin,
                                d->rbtLLinhaProd, d->rbtTLinhaProd, d->rbtTServico,  d->rbtLServico};
    for (qsizetype i = 1; i < order.size(); ++i) {
      // Qt's focus chain is a ring of all the window's widgets, including ones that take no focus.
      // The loop skips whatever is not in the expected list, so the check is about relative order.
      // It ends in any case, at the latest when the ring comes back to a listed widget.
      QWidget* next = order[i - 1]->nextInFocusChain();
      while (next->focusPolicy() == Qt::NoFocus || !order.contains(next)) next = next->nextInFocusChain();
      EXPECT_EQ(next, order[i]) << i;
    }
  });
  // The planted 'x' has not reached the field, nor has the planted flag selected the client's
  // "Lista".
  EXPECT_TRUE(d->stLCliente.isEmpty());
  EXPECT_FALSE(d->rbtLCliente->isChecked());
  // Each entry is a name, a bar and the text shown. The whole list is compared, so a changed order
  // fails just as a changed wording does.
  EXPECT_EQ(d->msgPadrao->Items,
            QStringList({QStringLiteral("Serv_Not|Não há serviço cadastrado."),
                         QStringLiteral("Prod_Not|Não há produto cadastrado."),
                         QStringLiteral("Serv_Inf|Serviço deve ser informado."),
                         QStringLiteral("Prod_Inf|Linha de produto deve ser informada."),
                         QStringLiteral("DtIni_Inf|Data inicial deve ser informada."),
                         QStringLiteral("Per_Inv|Data final deve ser maior ou igual a data inicial."),
                         QStringLiteral("Servico|Serviço"), QStringLiteral("Produto|Linha de Produto"),
                         QStringLiteral("DtFin_Inf|Data final deve ser informada."),
                         QStringLiteral("Clie_Not|Não há cliente cadastrado."), QStringLiteral("Cliente|Cliente"),
                         QStringLiteral("Clie_Inf|Cliente deve ser informado.")}));
  EXPECT_EQ(d->netFiltroContResc->ServerName(), QStringLiteral("MRV52800.rdmConsContResc"));
  EXPECT_FALSE(d->netFiltroContResc->ThrowException());
}

// Bold as a reader sees it: the captions' strokes heavier than the regular
// face's, not only the face asked for or its letters spaced wider.
TEST_F(FilterDialog, TheCaptionsAndDateLabelsAreDrawnBold) {
  TfrmFiltroContResc* d = dlg();
  struct Caption {
    QWidget* widget;
    QString text;
  };
  for (const Caption& c : {Caption{d->grbCliente, d->grbCliente->title()}, Caption{d->grbDtRescisao, d->grbDtRescisao->title()},
                           Caption{d->grbLinhaProduto, d->grbLinhaProduto->title()},
                           Caption{d->grbServico, d->grbServico->title()}, Caption{d->lblDe, d->lblDe->text()},
                           Caption{d->lblAte, d->lblAte->text()}}) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    QFont regular = c.widget->font();
    // If the widget's font were not bold, both measurements below would use the same face and the
    // ratio would say nothing about the captions.
    ASSERT_TRUE(regular.bold());
    // The copy keeps family and size and changes only the weight, so the difference in ink comes
    // from the strokes.
    regular.setBold(false);
    const double bold = ink(c.widget->font(), c.text), plain = ink(regular, c.text);
    // A relative margin works for short and long captions alike: where the regular face gives 100
    // pixels of ink, the bold one has to give more than 130.
    EXPECT_GT(bold, 1.3 * plain) << bold << " against " << plain << " in the regular face";
  }
}

// The pairs differ on purpose in this check: a click in the client pair writes stTCliente at once
// (" " for a list, "T" for all), while the flags of services and product lines stay empty until a
// confirmation.
TEST_F(FilterDialog, ClientListaWritesItsFlagAtOnceTheOtherPairsDoNot) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    EXPECT_TRUE(d->btpCliente->isEnabled());
    EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
    EXPECT_FALSE(d->rbtTCliente->isChecked());

    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    EXPECT_TRUE(d->btpServico->isEnabled());
    EXPECT_TRUE(d->btpLinhaProduto->isEnabled());
    EXPECT_TRUE(d->stTServico.isEmpty());
    EXPECT_TRUE(d->stTProduto.isEmpty());

    QTest::mouseClick(d->rbtTServico, Qt::LeftButton);
    EXPECT_FALSE(d->btpServico->isEnabled());
    EXPECT_TRUE(d->stTServico.isEmpty());
  });
  // Closed without confirming: a reload of the inquiry reads the flag as left.
  EXPECT_FALSE(d->isVisible());
  // Closing does not undo the click. The dialog object also outlives its closing, which is why its
  // fields can still be read here.
  EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
  EXPECT_TRUE(Cli_mrv52801::boidCriado);
  EXPECT_FALSE(d->netFiltroContResc->Connected());
}

TEST_F(FilterDialog, F9OnAListaRadioOpensItsLookupWhateverTheModifiers) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    for (Qt::KeyboardModifiers mod : {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
      // A fresh title for each modifier: one kept from the round before would hide a key press
      // that opened nothing.
      QString title;
      whenPickList([&](framework::TfrmPesquisaLista* pick) {
        title = pick->caption();
        pick->cancel();
      });
      QTest::keyClick(d->rbtLServico, Qt::Key_F9, mod);
      EXPECT_EQ(title, QStringLiteral("Serviço")) << int(mod);
    }
    // The client pair's "Lista" is not selected and its button is disabled:
    // F9 on it still runs the lookup.
    ASSERT_FALSE(d->btpCliente->isEnabled());
    QString title;
    whenPickList([&](framework::TfrmPesquisaLista* pick) {
      title = pick->caption();
      pick->cancel();
    });
    QTest::keyClick(d->rbtLCliente, Qt::Key_F9);
    EXPECT_EQ(title, QStringLiteral("Cliente"));

    // F9 on a "Todos" radio opens nothing.
    for (toolkit::RadioButton* todos : {d->rbtTCliente, d->rbtTLinhaProd}) {
      QTest::keyClick(todos, Qt::Key_F9);
      // Gives a pick list that might have been opened by a queued event the chance to appear
      // before its absence is checked.
      QApplication::processEvents();
      EXPECT_EQ(pickList(), nullptr);
    }
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterDialog, ConfirmedListComesBackAfterTodosWasLeftUnconfirmed) {
  TfrmFiltroContResc* d = dlg();
  const QString listA = QStringLiteral("'C0001'");
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    // The key goes straight into the field that a lookup would fill, so the value to be restored
    // is known exactly.
    d->stLCliente = listA;
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(d->isVisible());
  // All services and product lines: the snapshot keeps the blank lists.
  EXPECT_EQ(d->Filtro.Dados.stListaServico, QStringLiteral(" "));
  EXPECT_EQ(d->stTServico, QStringLiteral("T"));

  showDialog([&] {
    QTest::mouseClick(d->rbtTCliente, Qt::LeftButton);
    // The client flag changes with the click, so the third showing has to bring back the flag as
    // well as the radio.
    EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
  });
  // Changed between two showings, so that the blank service list found below can come only from
  // the restore.
  d->stLServico = QStringLiteral("'S1'");
  showDialog([&] {
    EXPECT_TRUE(d->rbtLCliente->isChecked());
    EXPECT_FALSE(d->rbtTCliente->isChecked());
    EXPECT_TRUE(d->btpCliente->isEnabled());
    EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
    EXPECT_EQ(d->stLCliente, listA);
    EXPECT_EQ(d->stLServico, QStringLiteral(" "));
    EXPECT_EQ(d->depDtRescIni->Text(), date(1, 1, 2000));
    EXPECT_EQ(d->depDtRescFin->Text(), date(31, 12, 2030));
  });
}

// Without any confirmation the snapshot is still empty, and a second showing falls back to that:
// whatever was typed in the first is gone.
TEST_F(FilterDialog, AClosedUnconfirmedDialogRestoresTheEmptySnapshot) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    d->stLCliente = QStringLiteral("'C0001'");
    d->stLProduto = QStringLiteral("'P'");
    typeDate(d->depDtRescIni, date(1, 2, 2020));
  });
  showDialog([&] {
    EXPECT_TRUE(d->stLCliente.isEmpty());
    EXPECT_TRUE(d->stLServico.isEmpty());
    EXPECT_TRUE(d->stLProduto.isEmpty());
    EXPECT_TRUE(EmptyString(d->depDtRescIni->Text()));
    // An empty date edit reads as 0.0, the value a never confirmed snapshot holds as well.
    EXPECT_EQ(d->depDtRescIni->GetDate(), 0.0);
    EXPECT_EQ(d->depDtRescFin->GetDate(), 0.0);
    // The client "Lista" left selected meets a false flag: the restore selects
    // the pair's "Todos", whose click disables the button and sets the flag.
    EXPECT_FALSE(d->rbtLCliente->isChecked());
    EXPECT_TRUE(d->rbtTCliente->isChecked());
    EXPECT_FALSE(d->btpCliente->isEnabled());
    EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
    EXPECT_TRUE(d->rbtTLinhaProd->isChecked());
    EXPECT_FALSE(d->rbtLLinhaProd->isChecked());
    EXPECT_FALSE(d->btpLinhaProduto->isEnabled());
  });
}

// The steps of a user who corrects a criterion after a failed confirmation.
TEST_F(FilterDialog, AFailedCheckOnADialogShownAgainKeepsEverythingAsTyped) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(d->isVisible());
  // The confirmed flag must be false, or a restored client pair would look the same as the one the
  // user selected.
  ASSERT_FALSE(d->Filtro.Dados.boListaCliente);

  QString client, service;
  bool confirmed = false;
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    // Each handler is set up before the click that opens its pick list, as the click returns only
    // after the list was closed.
    whenPickList([](framework::TfrmPesquisaLista* pick) {
      pick->toggle(0);
      pick->accept();
    });
    d->btpCliente->click();
    client = d->stLCliente;
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    typeDate(d->depDtRescIni, date(5, 5, 2021));
    typeDate(d->depDtRescFin, date(6, 6, 2021));

    // The client passes and the services, at "Lista" without a key, stop the confirmation. The
    // closing message makes the dialog active again, and that activation must not restore the
    // snapshot over the typed values.
    EXPECT_EQ(clickExpectingWarning(d->sbtConfirma), QStringLiteral("Serviço deve ser informado."));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), d->rbtLServico);
    EXPECT_FALSE(EmptyString(client));
    EXPECT_EQ(d->stLCliente, client);
    EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
    EXPECT_TRUE(d->rbtLCliente->isChecked());
    EXPECT_FALSE(d->rbtTCliente->isChecked());
    EXPECT_TRUE(d->btpCliente->isEnabled());
    EXPECT_TRUE(d->rbtLServico->isChecked());
    EXPECT_FALSE(d->rbtTServico->isChecked());
    EXPECT_TRUE(d->btpServico->isEnabled());
    EXPECT_EQ(d->stLServico, QStringLiteral(" "));  // as the confirmation with all left it
    EXPECT_EQ(d->depDtRescIni->Text(), date(5, 5, 2021));
    EXPECT_EQ(d->depDtRescFin->Text(), date(6, 6, 2021));
    // A failed check leaves the snapshot at the last confirmation, although the client pair
    // already says "Lista".
    EXPECT_FALSE(d->Filtro.Dados.boListaCliente);

    // Corrected, it confirms with what was typed.
    whenPickList([](framework::TfrmPesquisaLista* pick) {
      pick->toggle(0);
      pick->accept();
    });
    d->btpServico->click();
    service = d->stLServico;
    d->sbtConfirma->click();
    // Kept in a variable, since after showDialog the dialog is hidden whether or not the
    // confirmation worked.
    confirmed = !d->isVisible();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(confirmed);
  // Guards the comparison further down, which would also hold if the lookup had left both strings
  // empty.
  EXPECT_FALSE(EmptyString(service));
  EXPECT_EQ(d->stLCliente, client);
  EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
  EXPECT_EQ(d->stLServico, service);
  EXPECT_EQ(d->stTServico, QStringLiteral(" "));
  EXPECT_EQ(d->dtRescIni, d->depDtRescIni->GetDate());
  EXPECT_EQ(d->depDtRescFin->Text(), date(6, 6, 2021));
  // Now that the confirmation went through, the snapshot has taken over both lists.
  EXPECT_TRUE(d->Filtro.Dados.boListaCliente);
  EXPECT_TRUE(d->Filtro.Dados.boListaServico);
}

// A check's message, the general error report (a message box, as the host
// shows it) and a pick list: none of them closing brings the snapshot back;
// the next showing still does.
TEST_F(FilterDialog, ItsOwnWindowsClosingOverADialogShownAgainRestoreNothing) {
  TfrmFiltroContResc* d = dlg();
  // Replaces the plain collecting reporter: the error must open a real window over the dialog,
  // because it is that window's closing which activates the dialog again.
  toolkit::setErrorReporter([this](const QString& m) {
    reports << m;
    MessageDlg(m, mtError, mbOK);
  });
  showDialog([&] {
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();

  struct Case {
    const char* window;
    QString start, end;
    std::function<void()> open;  // opens the window and closes it again
  };
  // The cases cover three ways to a window: a failed check on saving (5 May before 4 May as the
  // end), an error raised by an impossible date on confirming, and a lookup that is cancelled.
  const std::vector<Case> cases{
      {"a check's message", date(5, 5, 2021), date(4, 5, 2021),
       [&] {
         EXPECT_EQ(clickExpectingWarning(d->btfSaveOpc),
                   QStringLiteral("Data final deve ser maior ou igual a data inicial."));
       }},
      {"the error report", QStringLiteral("31/02/2021"), date(4, 5, 2021),
       [&] {
         EXPECT_EQ(clickExpectingWarning(d->sbtConfirma),
                   QStringLiteral("Data inválida em \u201cData de rescisão inicial\u201d: 31/02/2021."));
       }},
      {"a pick list", date(7, 7, 2022), date(8, 8, 2022),
       [&] {
         whenPickList([](framework::TfrmPesquisaLista* pick) { pick->cancel(); });
         d->btpServico->click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    // The error report case adds an entry on purpose, so the collected messages start anew for
    // each case.
    reports.clear();
    showDialog([&] {
      QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
      d->stLCliente = QStringLiteral("'C0001'");
      QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
      d->stLServico = QStringLiteral("'1'");
      QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
      d->stLProduto = QStringLiteral("'L1'");
      typeDate(d->depDtRescIni, c.start);
      typeDate(d->depDtRescFin, c.end);
      c.open();
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->depDtRescIni->Text(), c.start);
      EXPECT_EQ(d->depDtRescFin->Text(), c.end);
      EXPECT_EQ(d->stLCliente, QStringLiteral("'C0001'"));
      EXPECT_EQ(d->stLServico, QStringLiteral("'1'"));
      EXPECT_EQ(d->stLProduto, QStringLiteral("'L1'"));
      EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
      for (toolkit::RadioButton* lista : {d->rbtLCliente, d->rbtLServico, d->rbtLLinhaProd})
        EXPECT_TRUE(lista->isChecked()) << lista->objectName().toStdString();
      for (TBtnPesquisa* button : {d->btpCliente, d->btpServico, d->btpLinhaProduto})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    });
    // Closed without confirming: the next showing restores the confirmed "Todos".
    showDialog([&] {
      for (toolkit::RadioButton* todos : {d->rbtTCliente, d->rbtTServico, d->rbtTLinhaProd})
        EXPECT_TRUE(todos->isChecked()) << todos->objectName().toStdString();
      for (TBtnPesquisa* button : {d->btpCliente, d->btpServico, d->btpLinhaProduto})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
      EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
      // Back to the blank list the confirmation stored, which is not the empty string of a dialog
      // that was never confirmed.
      EXPECT_EQ(d->stLCliente, QStringLiteral(" "));
      EXPECT_EQ(d->depDtRescIni->Text(), date(1, 1, 2000));
    });
  }
}

TEST_F(FilterDialog, DateChecks) {
  TfrmFiltroContResc* d = dlg();
  struct Case {
    QString start, end;
    QString message;  // empty: passes
    TDateEditPlus* focus;
  };
  // An initial date equal to the final one passes, one day later fails. The impossible dates have
  // their own message, which quotes the field's name and the text as typed.
  const std::vector<Case> cases{
      {date(5, 5, 2021), date(5, 5, 2021), {}, nullptr},
      {date(5, 5, 2021), date(4, 5, 2021), QStringLiteral("Data final deve ser maior ou igual a data inicial."),
       d->depDtRescFin},
      {{}, date(4, 5, 2021), QStringLiteral("Data inicial deve ser informada."), d->depDtRescIni},
      {date(4, 5, 2021), {}, QStringLiteral("Data final deve ser informada."), d->depDtRescFin},
      {QStringLiteral("31/02/2021"), date(4, 5, 2021),
       QStringLiteral("Data inválida em \u201cData de rescisão inicial\u201d: 31/02/2021."), d->depDtRescIni},
      {date(4, 5, 2021), QStringLiteral("30/02/2021"),
       QStringLiteral("Data inválida em \u201cData de rescisão final\u201d: 30/02/2021."), d->depDtRescFin},
  };
  // Gives a passing save something to write. With all lists empty the options would stay empty
  // too, and the last check of the loop could not tell a pass from a failure.
  d->stLServico = QStringLiteral("'1'");
  showDialog([&] {
    for (const Case& c : cases) {
      typeDate(d->depDtRescIni, c.start);
      typeDate(d->depDtRescFin, c.end);
      // Emptied in each round, so that lines found afterwards were written by this round's save.
      d->slOpcoes.setLines({});
      reports.clear();
      QString warning;
      if (c.message.isEmpty()) {
        d->btfSaveOpc->click();
      } else if (c.message.startsWith(QStringLiteral("Data inválida"))) {
        // This message goes to the error reporter, which here only collects it and opens no box,
        // so there is no window for clickExpectingWarning to close.
        d->btfSaveOpc->click();  // the date edit's own check raises
        // Stops the callback before first() is called on a list that might be empty.
        ASSERT_EQ(reports.size(), 1);
        warning = reports.first();
      } else {
        // The other failures show a message box, which has to be answered before the click can
        // return.
        warning = clickExpectingWarning(d->btfSaveOpc);
      }
      EXPECT_EQ(warning, c.message) << c.start.toStdString() << " " << c.end.toStdString();
      if (c.focus) {
        EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.message.toStdString();
      }
      // Only a passing check writes the lists.
      EXPECT_EQ(d->slOpcoes.lines().isEmpty(), !c.message.isEmpty());
    }
  });
}

TEST_F(FilterDialog, OnlyTheFirstFailingStepIsReportedAndNothingChanges) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    // A copy, not a reference, so that it still holds the old values if a failed confirmation
    // touches the snapshot.
    const TDados before = d->Filtro.Dados;
    // The checks run in the order client, services, product lines. Filling in one list at a time
    // moves the report on to the next one, with the focus on its "Lista" radio. The dates are
    // empty throughout, yet no message mentions them, because the lists come first.
    EXPECT_EQ(clickExpectingWarning(d->sbtConfirma), QStringLiteral("Cliente deve ser informado."));
    EXPECT_EQ(QApplication::focusWidget(), d->rbtLCliente);
    d->stLCliente = QStringLiteral("'C0001'");
    EXPECT_EQ(clickExpectingWarning(d->sbtConfirma), QStringLiteral("Serviço deve ser informado."));
    EXPECT_EQ(QApplication::focusWidget(), d->rbtLServico);
    d->stLServico = QStringLiteral("'1'");
    EXPECT_EQ(clickExpectingWarning(d->sbtConfirma), QStringLiteral("Linha de produto deve ser informada."));
    EXPECT_EQ(QApplication::focusWidget(), d->rbtLLinhaProd);

    EXPECT_TRUE(d->isVisible());
    // Nothing is written for the criteria that did pass: options, flags, snapshot and dates change
    // together once every check has succeeded.
    EXPECT_EQ(d->slOpcoes.Count(), 0);
    EXPECT_EQ(d->stTServico, QString());
    EXPECT_EQ(d->Filtro.Dados.boListaCliente, before.boListaCliente);
    EXPECT_EQ(d->dtRescIni, 0.0);
  });
  EXPECT_TRUE(reports.isEmpty());
}

TEST_F(FilterDialog, ConfirmationWritesTheOptionsBeforeBlankingTheTodosLists) {
  TfrmFiltroContResc* d = dlg();
  // A file left by an earlier run would make the check at the end fail for no reason of this
  // confirmation's.
  QFile::remove(d->optionsPath());
  showDialog([&] {
    // Lists a load of saved options left while the pairs say "Todos".
    d->stLCliente = QStringLiteral("'C0002'");
    d->stLServico = QStringLiteral("'7'");
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    d->stLProduto = QStringLiteral("'L1'");
    typeDate(d->depDtRescIni, date(1, 1, 1990));
    typeDate(d->depDtRescFin, date(1, 1, 2090));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLCliente")), QStringLiteral("'C0002'"));
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLServico")), QStringLiteral("'7'"));
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLProduto")), QStringLiteral("'L1'"));
  EXPECT_EQ(d->stLCliente, QStringLiteral(" "));
  EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
  EXPECT_EQ(d->stLServico, QStringLiteral(" "));
  EXPECT_EQ(d->stLProduto, QStringLiteral("'L1'"));
  EXPECT_EQ(d->stTProduto, QStringLiteral(" "));
  // Options reach the file only through the save command.
  EXPECT_FALSE(QFile::exists(d->optionsPath()));
}

TEST_F(FilterDialog, SavingAnEmptyListRemovesItsName) {
  TfrmFiltroContResc* d = dlg();
  QFile::remove(d->optionsPath());
  // One name that belongs to a list which is now empty, and one the dialog does not use; saving
  // has to drop the first and keep the second.
  d->slOpcoes.setLines({QStringLiteral("stLServico='9'"), QStringLiteral("outra=1")});
  showDialog([&] {
    d->stLCliente = QStringLiteral("'C0003'");
    // Saving runs the date check as well, so a valid period is needed even though the options
    // compared here hold only lists; equal dates are enough.
    typeDate(d->depDtRescIni, date(1, 1, 2001));
    typeDate(d->depDtRescFin, date(1, 1, 2001));
    d->btfSaveOpc->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLServico")), QString());
  // A name left with an empty value would pass the check above too. Searching the lines for the
  // name shows that the entry itself is gone.
  EXPECT_FALSE(d->slOpcoes.lines().join(QLatin1Char('\n')).contains(QStringLiteral("stLServico")));
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("outra")), QStringLiteral("1"));
  // Read back into a separate list, so the file is checked and not the options still held by the
  // dialog.
  framework::OptionList saved;
  saved.loadFromFile(d->optionsPath());
  EXPECT_EQ(saved.Values(QStringLiteral("stLCliente")), QStringLiteral("'C0003'"));
  EXPECT_EQ(saved.Values(QStringLiteral("stLServico")), QString());
  // The options file outlives the dialog, and a later test that loads options would find these.
  QFile::remove(d->optionsPath());
}

TEST_F(FilterDialog, LoadingWithNoneOfTheNamesEmptiesTheListsAndConnects) {
  TfrmFiltroContResc* d = dlg();
  // With the file removed and an unrelated name in memory, no source is left from which the load
  // could fill a list.
  QFile::remove(d->optionsPath());
  d->slOpcoes.setLines({QStringLiteral("outra=1")});
  d->stLCliente = QStringLiteral("'a'");
  d->stLServico = QStringLiteral("'b'");
  d->stLProduto = QStringLiteral("'c'");
  d->stTCliente = QStringLiteral("T");
  showDialog([&] {
    d->btfLoadOpc->click();
    EXPECT_TRUE(d->stLCliente.isEmpty());
    EXPECT_TRUE(d->stLServico.isEmpty());
    EXPECT_TRUE(d->stLProduto.isEmpty());
    EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
    EXPECT_TRUE(d->rbtTCliente->isChecked());
    // Checked while the dialog is showing, because closing it ends the connection.
    EXPECT_TRUE(d->netFiltroContResc->Connected());
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  // Closing disconnects it again.
  EXPECT_FALSE(d->netFiltroContResc->Connected());
}

TEST_F(FilterDialog, LoadingOptionsGivesWhatWasLastSavedEveryTime) {
  TfrmFiltroContResc* d = dlg();
  QFile::remove(d->optionsPath());
  // Joins the three lists in the order client, services, product lines, the same order as in the
  // expected text below.
  auto lists = [d] { return QStringList{d->stLCliente, d->stLServico, d->stLProduto}.join(QLatin1Char(' ')); };
  // Selects "Lista" in every pair and gives each a key marked with the prefix, so "A" yields
  // 'Acliente', 'Aservico' and 'Aproduto'. The dates are valid, which saving and confirming both
  // require.
  auto choose = [d](const QString& prefix) {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    d->stLCliente = QStringLiteral("'%1cliente'").arg(prefix);
    d->stLServico = QStringLiteral("'%1servico'").arg(prefix);
    d->stLProduto = QStringLiteral("'%1produto'").arg(prefix);
    typeDate(d->depDtRescIni, date(1, 1, 2001));
    typeDate(d->depDtRescFin, date(1, 1, 2002));
  };
  const QString saved = QStringLiteral("'Acliente' 'Aservico' 'Aproduto'");
  showDialog([&] {
    choose(QStringLiteral("A"));
    d->btfSaveOpc->click();
    // The confirmation writes its own lists into the options in memory only.
    choose(QStringLiteral("B"));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(d->isVisible());
  // Makes sure that memory and file really differ: "B" is in the options in memory while the file
  // still holds "A". Otherwise the loads below would prove nothing.
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLCliente")), QStringLiteral("'Bcliente'"));

  QStringList loads;
  showDialog([&] {
    d->btfLoadOpc->click();
    loads << lists();
    // Loaded a second time in the same showing, since the first load changes the lists and the
    // options in memory, and neither may influence what the next one gives.
    d->btfLoadOpc->click();
    loads << lists();
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(loads, QStringList({saved, saved}));
  QFile::remove(d->optionsPath());
}

}  // namespace
