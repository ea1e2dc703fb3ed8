// The date edit's text parsing, through the real widget under the offscreen
// platform. The first byte picks how the input reaches the edit:
//   0: set as its text, as a saved option or a snapshot would;
//   1: typed, one key per byte (digits, "/", blanks, editing keys, focus
//      changes), as a person types;
//   2: eight bytes as a double handed to SetDate.
// Then the edit is read back as the screens read it: Text, date, GetDate and
// CheckValidDate. A date it reads must set back to the same day.
#include "fuzz_check.h"

#include "framework/widgets/TDateEditPlus.h"
#include "toolkit/ErrorReport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QWidget* window = nullptr;
TDateEditPlus* edit = nullptr;

void key(int code, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, code, mods, text);
  QApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, code, mods, text);
  QApplication::sendEvent(edit, &release);
}

void focus(QEvent::Type type, Qt::FocusReason reason) {
  QFocusEvent event(type, reason);
  QApplication::sendEvent(edit, &event);
}

void typeByte(std::uint8_t b) {
  const char c = static_cast<char>(b);
  if ((c >= '0' && c <= '9') || c == '/' || c == ' ' || c == '-' || c == 'a') {
    key(c == ' ' ? Qt::Key_Space : c == 'a' ? Qt::Key_A : static_cast<int>(c), QString(QLatin1Char(c)));
    return;
  }
  switch (b % 12) {
    case 0: key(Qt::Key_Backspace); break;
    case 1: key(Qt::Key_Delete); break;
    case 2: key(Qt::Key_Left); break;
    case 3: key(Qt::Key_Right); break;
    case 4: key(Qt::Key_Home); break;
    case 5: key(Qt::Key_End); break;
    case 6: key(Qt::Key_Right, {}, Qt::ShiftModifier); break;
    case 7: key(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier); break;
    case 8: focus(QEvent::FocusOut, Qt::TabFocusReason); break;
    case 9: focus(QEvent::FocusIn, Qt::TabFocusReason); break;
    case 10: edit->setCursorPosition(b % 11); break;
    default: key(Qt::Key_Z, QStringLiteral("z")); break;
  }
}

void readBack() {
  (void)edit->Text();
  (void)edit->hasDigits();
  const QDate day = edit->date();
  const double ole = edit->GetDate();
  // 30/12/1899 is day 0, which the system reads as no date at all.
  static const QDate zero(1899, 12, 30);
  FUZZ_CHECK((day.isValid() && day != zero) == (ole != 0));
  try {
    edit->CheckValidDate();
    FUZZ_CHECK(day.isValid() || !edit->hasDigits());
  } catch (const toolkit::Error&) {
    FUZZ_CHECK(!day.isValid() && edit->hasDigits());
  }
  if (ole != 0) {
    edit->SetDate(ole);
    FUZZ_CHECK(edit->date() == day);
    FUZZ_CHECK(edit->GetDate() == ole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    static char dir[] = "/tmp/mrv-fuzz-xdg-XXXXXX";
    if (mkdtemp(dir)) setenv("XDG_RUNTIME_DIR", dir, 1);
  }
  static int argc = 1;
  static char name[] = "fuzz_dateedit";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's platform objects are already gone.
  new QApplication(argc, argv);
  window = new QWidget;
  edit = new TDateEditPlus(window, QStringLiteral("depFuzz"));
  window->show();
  QApplication::setActiveWindow(window);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  edit->clear();
  edit->SaveTime = false;
  const std::uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    edit->setText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } else if (mode == 1) {
    edit->setFocus();
    for (std::size_t i = 0; i < size && i < 64; ++i) typeByte(data[i]);
  } else {
    double value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    try {
      edit->SetDate(value);
      const double days = std::trunc(value);
      if (days != 0) FUZZ_CHECK(edit->GetDate() == days);
    } catch (const toolkit::Error&) {
    }
  }
  readBack();
  // What the edit posted (repaints, palette changes) is handled as an event
  // loop would, so that nothing piles up from one input to the next.
  QCoreApplication::processEvents();
  return 0;
}
