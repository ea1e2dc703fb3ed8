// The date edit of the screens: dd/mm/aaaa typed digit by digit, a calendar
// button, and the date as an OLE automation date (days since 30/12/1899).
//
// - Typing: the edit is a masked line edit ("99/99/9999", "_" for a missing
//   digit), so digits fill the positions as a person types them and the
//   separators are skipped; typing "/" jumps to the next field, so "1/2/2024"
//   is a date too (shown as 01/02/2024 once the focus leaves). A click behind
//   what was typed puts the cursor at the first missing digit, and entering a
//   filled edit by Tab selects it all, so typing replaces the date.
// - Empty is allowed: Text() is then "  /  /    " (blanks and separators only,
//   which EmptyString counts as empty) and GetDate() is 0.
// - The zero date-time (30/12/1899) is never a date of this system: SetDate(0)
//   empties the edit, so a snapshot taken of an empty edit restores it empty.
// - Colours: the background is the palette's tool-tip base colour; the text is
//   `ValidColor` (blue) while it is a valid date, the palette's text colour
//   otherwise.
// - The calendar button (or Alt+Down) opens a calendar below the edit, on the
//   edit's date or today; a click or Enter on a day takes it. Its weekday
//   captions are `NomeSemana`, from Sunday on.
// - `SaveTime`: false (the screens' setting), the date has no time part and
//   GetDate() is a whole number. True: SetDate keeps the time part it is given
//   and GetDate adds it to the date shown.
#pragma once

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QStringList>

class QCalendarWidget;

class TDateEditPlus : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDateEditPlus(QWidget* parent, const QString& name = {});

  QStringList NomeSemana{QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                         QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                         QStringLiteral("Sábado")};
  bool SaveTime = false;

  QColor ValidColor = Qt::blue;

  double GetDate() const;
  // Throws toolkit::Error for a value that is no date of years 1 to 9999.
  void SetDate(double date);

  // The text as shown, blanks for the missing digits: "31/12/2024", "  /  /    ".
  QString Text() const;

  // Passes for an empty edit or a valid date. Otherwise moves the focus to the
  // edit and raises toolkit::Error("Data inválida."), naming the edit by its
  // accessible name when it has one ("Data inválida em “Data de rescisão
  // inicial”: 31/02/2021.").
  void CheckValidDate();

  // The date typed, or an invalid QDate when the text is empty or no date.
  QDate date() const;
  bool hasDigits() const;

  // The 16 x 16 picture of the calendar button.
  void setButtonGlyph(const QIcon& glyph);
  static QIcon defaultGlyph();

  // The calendar popup (created on first use) and its opening.
  QCalendarWidget* calendar();
  void showCalendar();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateColours();
  void pick(QDate day);

  QAction* button_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
  QColor plainText_;
  double timePart_ = 0;
};
