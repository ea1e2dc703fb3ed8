// The start-up reference of bench_inquiry: a bare Qt Widgets program that shows
// one dialog and ends as soon as the dialog has painted, printing the
// milliseconds since main() began, as `mrv-host --exit-when-shown` does.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

class Dialog : public QDialog {
 public:
  explicit Dialog(const QElapsedTimer& clock) : clock_(clock) {
    setObjectName(QStringLiteral("dialog"));
    setWindowTitle(QStringLiteral("Diálogo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Um diálogo vazio."), this));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), this));
  }

 protected:
  bool event(QEvent* e) override {
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::Paint && !done_) {
      done_ = true;
      const qint64 ms = clock_.elapsed();
      QTimer::singleShot(0, qApp, [ms] {
        std::printf("bare: dialog exibida em %lld ms\n", static_cast<long long>(ms));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return handled;
  }

 private:
  const QElapsedTimer& clock_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  Dialog dialog(clock);
  dialog.show();
  return app.exec();
}
