/*
 * A masked line edit for a day/month/year date, with a popup calendar and a conversion to and from
 * a day count held in a double. The displayed text is the one store of the date: date() parses it
 * anew at each call, and colours, day count, validation and calendar all start from that result.
 * Only the fraction of a day is kept apart, in timePart_. Typing, SetDate and a calendar pick all
 * end in a text change, which recolours the edit. An incomplete date can stay in the edit until
 * CheckValidDate is called, which throws.
 */
#include "framework/widgets/TDateEditPlus.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>

namespace {

// Day 0 of the count GetDate and SetDate use; day 45292 is 01/01/2024.
const QDate kOleEpoch(1899, 12, 30);
const QString kFormat = QStringLiteral("dd/MM/yyyy");
constexpr QChar kBlank = QLatin1Char('_');

// One field of the text: digits with blanks around them, up to `maxDigits`.
int fieldValue(QString field, int minDigits, int maxDigits) {
  // Blanks at the ends are dropped but one between digits fails: "1 " gives 1, "2 24" gives -1. An
  // empty field also gives -1, as its size is under minDigits.
  field = field.trimmed();
  if (field.size() < minDigits || field.size() > maxDigits) return -1;
  int value = 0;
  for (const QChar c : field) {
    if (!c.isDigit()) return -1;
    value = value * 10 + c.digitValue();
  }
  return value;
}

// The calendar's weekday header shows the edit's names. The header cells are
// the ones whose text is a day name of the calendar's locale (day cells hold
// day numbers); the day cells stay with the calendar's own painting.
class WeekdayHeaderDelegate : public QStyledItemDelegate {
 public:
  // The view's former delegate is borrowed, not owned: it must outlive this one, since every day
  // cell is still painted and measured by it.
  WeekdayHeaderDelegate(const TDateEditPlus* edit, QAbstractItemDelegate* days, QObject* parent)
      : QStyledItemDelegate(parent), edit_(edit), days_(days) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (isHeader(index))
      QStyledItemDelegate::paint(painter, option, index);
    else
      days_->paint(painter, option, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return isHeader(index) ? QStyledItemDelegate::sizeHint(option, index) : days_->sizeHint(option, index);
  }

  QString displayText(const QVariant& value, const QLocale& locale) const override {
    const QString shown = value.toString();
    // The header text is matched in three lengths and two grammatical forms, so the caption is
    // found whichever the calendar uses. Qt counts Monday 1 to Sunday 7, and 7 % 7 = 0 puts Sunday
    // first; a list too short for the day leaves the calendar's own text.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
      for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat})
        if (shown == locale.dayName(day, format) || shown == locale.standaloneDayName(day, format))
          return edit_->NomeSemana.value(day % 7, shown);  // the names start on Sunday
    return QStyledItemDelegate::displayText(value, locale);
  }

 private:
  static bool isHeader(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).typeId() == QMetaType::QString;
  }

  const TDateEditPlus* edit_;
  QAbstractItemDelegate* days_;
};

}  // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent, const QString& name) : QLineEdit(parent) {
  setObjectName(name);
  setInputMask(QStringLiteral("99/99/9999;_"));
  // Taken before updateColours first changes the palette, as it is the colour to return to when
  // the date is not valid.
  plainText_ = palette().color(QPalette::Text);
  QPalette pal = palette();
  // The disabled group keeps its own background, so a disabled edit still looks disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    pal.setColor(group, QPalette::Base, pal.color(group, QPalette::ToolTipBase));
  setPalette(pal);
  button_ = addAction(defaultGlyph(), QLineEdit::TrailingPosition);
  button_->setText(QStringLiteral("Calendário"));  // the icon's name, for a screen reader
  button_->setToolTip(button_->text());
  button_->setToolTip(QStringLiteral("Calendário"));
  connect(button_, &QAction::triggered, this, [this] { toolkit::guarded([this] { showCalendar(); }); });
  connect(this, &QLineEdit::textChanged, this, [this] { updateColours(); });
  updateColours();
}

QIcon TDateEditPlus::defaultGlyph() {
  // A calendar leaf: red binding, white page, a grid of days.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawRect(1, 2, 13, 12);
  p.fillRect(2, 3, 12, 3, QColor(0xc0, 0x20, 0x20));
  p.setPen(QColor(0x30, 0x30, 0x80));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) p.drawPoint(3 + col * 3, 8 + row * 2);
  // The painter must let go of the pixmap before the icon copies it.
  p.end();
  return QIcon(pixmap);
}

void TDateEditPlus::setButtonGlyph(const QIcon& glyph) { button_->setIcon(glyph); }

// displayText() keeps the mask's blanks, which text() drops, so each digit stays in its place:
// "1_/02/2024" becomes "1 /02/2024".
QString TDateEditPlus::Text() const {
  QString text = displayText();
  text.replace(kBlank, QLatin1Char(' '));
  return text;
}

bool TDateEditPlus::hasDigits() const {
  for (const QChar c : displayText())
    if (c.isDigit()) return true;
  return false;
}

QDate TDateEditPlus::date() const {
  const QStringList fields = Text().split(QLatin1Char('/'));
  if (fields.size() != 3) return {};
  const int day = fieldValue(fields[0], 1, 2);
  const int month = fieldValue(fields[1], 1, 2);
  const int year = fieldValue(fields[2], 4, 4);
  // Catches the -1 of a malformed field as well as a typed zero.
  if (day < 1 || month < 1 || year < 1) return {};
  return QDate(year, month, day);  // invalid for 31/02 and the like
}

// An empty or invalid date counts as 0. The time comes from the last SetDate, so after
// SetDate(45292.75) with SaveTime on, picking 02/01/2024 gives 45293.75.
double TDateEditPlus::GetDate() const {
  const QDate d = date();
  if (!d.isValid()) return 0;
  return static_cast<double>(kOleEpoch.daysTo(d)) + (SaveTime ? timePart_ : 0);
}

void TDateEditPlus::SetDate(double value) {
  if (!std::isfinite(value)) throw toolkit::Error(QStringLiteral("Data inválida."));
  const double days = std::trunc(value);
  timePart_ = SaveTime ? std::fabs(value - days) : 0;
  // Day 0 stands for no date and empties the edit.
  if (days == 0) {
    clear();
    return;
  }
  // The bound is tested before the cast, which is undefined for a double too large for the
  // integer. It lies beyond year 9999, the last the four-digit mask can show.
  const QDate d = std::fabs(days) < 4e6 ? kOleEpoch.addDays(static_cast<qint64>(days)) : QDate();
  if (!d.isValid() || d.year() < 1 || d.year() > 9999)
    throw toolkit::Error(QStringLiteral("Data fora do intervalo permitido."));
  setText(d.toString(kFormat));
}

void TDateEditPlus::CheckValidDate() {
  // An edit without digits passes: an empty date is allowed here.
  if (!hasDigits() || date().isValid()) return;
  if (QApplication::activeWindow() != window()) toolkit::activateNow(window());
  // Focus moves before the throw, so the edit at fault already has it when the error is reported.
  // This reason is not one focusInEvent selects on, so the typed digits stay unselected.
  setFocus(Qt::OtherFocusReason);
  // A dialog of two dates says which one (its accessible name, as a screen
  // reader also reads it).
  if (!accessibleName().isEmpty())
    throw toolkit::Error(QStringLiteral("Data inválida em \u201c%1\u201d: %2.").arg(accessibleName(), text()));
  throw toolkit::Error(QStringLiteral("Data inválida."));
}

void TDateEditPlus::updateColours() {
  QPalette pal = palette();
  const QColor text = date().isValid() ? ValidColor : plainText_;
  for (const auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::Text, text);
  setPalette(pal);
}

void TDateEditPlus::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  const auto reason = event->reason();
  if (hasDigits() &&
      (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
    selectAll();
}

void TDateEditPlus::focusOutEvent(QFocusEvent* event) {
  // A date typed with short fields ("1/2/2024") is shown in full once left.
  if (const QDate d = date(); d.isValid() && displayText() != d.toString(kFormat)) setText(d.toString(kFormat));
  QLineEdit::focusOutEvent(event);
}

void TDateEditPlus::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  // A selection made by the press is left alone, since moving the cursor would clear it.
  if (event->button() != Qt::LeftButton || hasSelectedText()) return;
  // A click behind the typed digits would leave the cursor where typing does
  // nothing: move it to the first missing digit after them.
  const QString shown = displayText();
  qsizetype lastDigit = -1;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (shown[i].isDigit()) lastDigit = i;
  // In "12/__/____" the last digit is at 1 and the next blank at 3, so a click at 8 moves the
  // cursor to 3. With no digits the search starts at 0; with no blank left the cursor stays where
  // clicked.
  const qsizetype blank = shown.indexOf(kBlank, lastDigit + 1);
  if (blank >= 0 && cursorPosition() > blank) setCursorPosition(static_cast<int>(blank));
}

void TDateEditPlus::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
    toolkit::guarded([this] { showCalendar(); });
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// Built on first use and kept; the edit is its parent and deletes it. The popup flag makes it a
// window of its own that closes on a click outside.
QCalendarWidget* TDateEditPlus::calendar() {
  if (calendar_) return calendar_;
  calendar_ = new QCalendarWidget(this);
  calendar_->setObjectName(objectName() + QStringLiteral("Calendario"));
  calendar_->setWindowFlags(Qt::Popup);
  calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar_->setFirstDayOfWeek(Qt::Sunday);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  calendar_->setGridVisible(true);
  if (auto* view = calendar_->findChild<QTableView*>()) {
    view->setItemDelegate(new WeekdayHeaderDelegate(this, view->itemDelegate(), view));
  }
  // A mouse click and the Enter key arrive by different signals, so both lead to pick.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) { toolkit::guarded([&] { pick(day); }); });
  connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { toolkit::guarded([&] { pick(day); }); });
  return calendar_;
}

void TDateEditPlus::showCalendar() {
  QCalendarWidget* popup = calendar();
  const QDate current = date();
  popup->setSelectedDate(current.isValid() ? current : QDate::currentDate());
  // Wide enough for the weekday captions, whatever they are.
  const QFontMetrics metrics(popup->font());
  int widest = 0;
  // The names are read at each opening, so a changed list takes effect the next time. A widest
  // name of 30 pixels gives 7 * 40 + 4 = 284.
  for (const QString& name : NomeSemana) widest = std::max(widest, metrics.horizontalAdvance(name));
  popup->setMinimumWidth(7 * (widest + 10) + 4);
  // Sized before placing, as the position depends on its height and width.
  popup->adjustSize();
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    // Without room below the edit, the popup goes above it.
    if (at.y() + popup->height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // forbids, when the popup is wider than the screen.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
  }
  popup->move(at);
  popup->show();
  popup->setFocus(Qt::PopupFocusReason);
}

// Hides the popup first, then returns the focus to the edit. timePart_ is untouched, so a pick
// changes the day alone.
void TDateEditPlus::pick(QDate day) {
  if (calendar_) calendar_->hide();
  setText(day.toString(kFormat));
  setFocus(Qt::PopupFocusReason);
}
