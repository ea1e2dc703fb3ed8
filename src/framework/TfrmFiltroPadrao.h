// The base filter screen: the filter area `grbFiltroPadrao`, the button panel
// `panMenu` with confirm, save options, load options and close, the screen
// code, the message table and the saved-options list `slOpcoes`.
//
// Saved options are kept per user and per screen code in the user's config
// folder: the creation handler reads them into `slOpcoes`, the save handler
// writes `slOpcoes` to the file, and the load command ("Carregar opções")
// reads the file again before its handlers run, so that they take what was
// last saved (also by another session), whatever was written into
// `slOpcoes` since.
#pragma once

#include "framework/TButtonFlat.h"
#include "framework/TMessages.h"
#include "framework/TOptionList.h"
#include "toolkit/Form.h"

#include <QGroupBox>
#include <QLabel>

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
  TOptionList slOpcoes;

  virtual void FormCreate(QObject* sender);
  virtual void FormClose(QObject* sender, toolkit::CloseAction& action);
  virtual void sbtConfirmaClick(QObject* sender);
  virtual void btfSaveOpcClick(QObject* sender);
  virtual void btfLoadOpcClick(QObject* sender);
  virtual void sbtFecharClick(QObject* sender);

  // Where this screen's options are kept for the current user.
  QString optionsPath() const;

 protected:
  // Sizes the client area and places the panel to the right of the filter area.
  void setClientSize(int width, int height, int filterWidth);
};
