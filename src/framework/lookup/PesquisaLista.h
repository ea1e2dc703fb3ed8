// The pick list of the filter screens: a modal window over a data source's
// record set in which the user marks any number of rows.
//
// - Columns: a mark column first, then the set's visible fields with their
//   display labels, each as wide as its title and the widest text of the
//   first rows, within a cap (a long name shows its start). A visible field
//   named IDMARCADO (the marker column some server packets carry) is taken as
//   the mark column itself: it keeps its label and width and shows the marks
//   instead of its stored value.
// - The window opens with the focus on the grid, at the set's current row.
// - Marking: a click or double click on a row's mark column, a double click on
//   any other cell, or the space bar toggles the row (while no search is being
//   typed, below); "Marcar todos" and "Desmarcar todos" mark or clear every row.
// - Search: typing moves to the first row where any shown column contains
//   what was typed, ignoring letter case and accents as the search dialog
//   does; F3 moves to the next such row (round to the first); Backspace takes
//   back the last character. The typed text shows below the grid, and beside
//   it that no row holds it, when none does (in the room there is: the window
//   never widens for it). Once the user has begun typing, the space bar
//   belongs to the search ("pão quente"), as in a list's type-ahead, until the
//   search is cleared or a pause of kSearchPauseMs ends it; then it marks
//   again. Esc, or a click on the search line, clears the search.
// - Order: the set's, until a click on a title sorts the rows by that column
//   (a second click down); marks and the current row stay with their rows.
// - Enter or "OK" accepts, Esc or "Cancelar" cancels (Esc while a search is
//   shown clears it first).
// - An empty (or closed) set shows the empty-list text in place of the rows.
//
// Rows are read through RecordSet::RowScope, so the set's cursor never moves
// and display-text handlers run only for the cells painted, measured or
// searched; marks are one bit per row, so a set of any size opens at once.
#pragma once

#include "toolkit/Form.h"

#include <QElapsedTimer>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace toolkit {
class DataSource;
class RecordSet;
class Field;
}  // namespace toolkit

namespace framework {
class PesquisaListaModel;
class PesquisaListaView;
}  // namespace framework

// Shows the pick list over `source`'s record set. `titleAndEmptyText` is the
// window title, "|", and the text shown when the set has no rows. `list` holds
// the keys to start with (the key-list form of wire/keylist.h; empty or blanks
// for none) and receives the marked rows' values of `keyField`, in row order,
// in that same form; rows whose key the set does not hold are dropped. The
// list is written only once the window has closed (an activation handler of
// the window below runs before that), and only when the user accepted.
// `unused` is kept for the screens' call form. Returns whether the user
// accepted.
bool PesquisaLista(toolkit::DataSource* source, const QString& keyField, const QString& titleAndEmptyText,
                   bool unused, QString& list);

namespace framework {

// The keys `list` holds as the pick list reads it (the key-list form of
// wire/keylist.h): none for an empty or blank list, and none for a text not
// in that form (a pick list opened on it marks nothing).
std::vector<std::string> pickedKeys(const QString& list);

// The window itself; public so that tests and walks can drive it.
class TfrmPesquisaLista : public toolkit::Form {
  Q_OBJECT

 public:
  TfrmPesquisaLista(toolkit::RecordSet* set, const QString& keyField, const QString& titleAndEmptyText,
                    const QString& list);
  ~TfrmPesquisaLista() override;

  QTableView* grdPesquisa;
  QLabel* lblVazio;
  QLineEdit* edtProcura;
  QLabel* lblProcura;  // "no row holds it", beside the typed text
  QPushButton* btnMarcarTodos;
  QPushButton* btnDesmarcarTodos;
  QPushButton* btnOK;
  QPushButton* btnCancelar;

  bool accepted() const { return accepted_; }
  // The marked rows' keys in the key-list form.
  QString result() const;

  int rowCount() const;
  bool isMarked(int row) const;
  int markedCount() const;
  int currentRow() const;  // as shown
  void toggle(int row);
  // What a click on a data column's title does: the rows by that column, a
  // second click down; the current row and the marks stay with their rows.
  void sortByTitle(int section);
  void markAll(bool marked);
  // Moves to the first row where a shown column contains `text` (letter case
  // and accents ignored); says so beside it when none does.
  void search(const QString& text);
  // The next row that holds the search text after the current one, round to
  // the first.
  void searchNext();

  void accept();
  void cancel();
  // Empties the search line; the space bar marks again.
  void clearSearch();

  // A pause this long after the last key typed ends a search's hold on the
  // space bar.
  static constexpr int kSearchPauseMs = 1500;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class framework::PesquisaListaView;
  // The space bar goes to the search being typed (see the header).
  bool searchTakesSpace() const;
  void typed(const QString& text);
  void backspace();
  // The first row from `from` (up to, not including, `to`) that holds the
  // folded text; -1 for none.
  int findRow(const QString& folded, int from, int to) const;
  void moveTo(int row);
  void sizeColumns();

  framework::PesquisaListaModel* model_;
  bool accepted_ = false;
  int lastMatch_ = 0;
  QString lastSearch_;
  QElapsedTimer lastTyped_;
  int sortedColumn_ = -1;
  bool sortedDescending_ = false;
};

}  // namespace framework
