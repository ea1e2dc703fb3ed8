// The base filter screen: the filter area `grbFiltroPadrao`, the button panel
// `panMenu` with confirm, save options, load options and close, the screen
// code, the message table and the saved-options list `slOpcoes`.
//
// Saved options are kept per user and per screen code in the user's config
// folder: the creation handler reads them into `slOpcoes`, the save handler
// writes `slOpcoes` to the file and says so for a moment (`lblAviso`), and the
// load command ("Carregar opções") reads the file again before its handlers
// run, so that they take what was last saved (also by another session),
// whatever was written into `slOpcoes` since.
//
// Shown modally, the screen answers mrOk when a confirmation closes it and
// mrCancel when it is closed otherwise (sbtFechar, Esc, the window's close
// button).
//
// Keys: Enter confirms, as a dialog's default button does (inside a control
// that uses Enter itself, that control has it; on a focused panel button,
// Enter presses that button); Ctrl+Enter confirms from anywhere, Ctrl+S saves
// the options, Ctrl+O loads them, Esc closes, F1 shows the dialog's keys. The
// panel's buttons come last in the tab order, after the filter area.
#pragma once

#include "framework/messages/TMessages.h"
#include "framework/screens/OptionList.h"
#include "framework/widgets/TButtonFlat.h"
#include "toolkit/Form.h"

#include <QGroupBox>
#include <QLabel>

class QAction;
class QTimer;

class TfrmFiltroPadrao : public toolkit::Form {
  Q_OBJECT

 public:
  TfrmFiltroPadrao();

  QGroupBox* grbFiltroPadrao;
  QFrame* panMenu;
  TButtonFlat* sbtConfirma;
  TButtonFlat* btfSaveOpc;
  TButtonFlat* btfLoadOpc;
  TButtonFlat* sbtFechar;
  QLabel* lblCodTela;
  TMessages* msgPadrao;
  framework::OptionList slOpcoes;

  // The panel's commands with their keys (what the "Atalhos" page lists).
  QAction* actConfirma;
  QAction* actSaveOpc;
  QAction* actLoadOpc;
  QAction* actFechar;
  QAction* actAtalhos;
  // A short notice over the foot of the dialog ("Opções salvas."), gone by
  // itself after a moment.
  QLabel* lblAviso;

  virtual void FormCreate(QObject* sender);
  virtual void FormClose(QObject* sender, toolkit::CloseAction& action);
  virtual void sbtConfirmaClick(QObject* sender);
  virtual void btfSaveOpcClick(QObject* sender);
  virtual void btfLoadOpcClick(QObject* sender);
  virtual void sbtFecharClick(QObject* sender);

  // Where this screen's options are kept for the current user.
  QString optionsPath() const;

  // Shows `text` in lblAviso for a moment.
  void showNotice(const QString& text);

  // The keys of a filter dialog, command and key, in Portuguese (the base's
  // and, where the dialog has lookup buttons, F9 on their "Lista" radios).
  static QList<QPair<QString, QString>> dialogKeys(const QWidget* dialog);

 protected:
  // Sizes the client area and places the panel to the right of the filter area.
  void setClientSize(int width, int height, int filterWidth);
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The panel's buttons after every control of the filter area.
  void placeButtonsLastInTabOrder();
  // The screen code whole in its label's width, in a smaller face if need be.
  void fitScreenCode();
  // The filter area's first control in the tab order takes the focus.
  void focusFirstControl();

  QTimer* noticeTimer_;
};
