// Forms and their machine (toolkit/FormMachine.h): sequences of what a window
// goes through, with the handlers each runs, for top-level forms and MDI
// children; the results of a modal showing; and that nothing is processed
// inside a call that only activates.
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <ostream>

// Logs print as their lines.
void PrintTo(const QStringList& lines, std::ostream* out) {
  *out << '{' << lines.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

using toolkit::Form;
using State = toolkit::FormMachine::State;

// A form that writes each handler it runs into a shared log: "A:showing" and
// "A:return" for its activations, "A:enter box" for an enter handler. The
// focus starts in `outside`, which has no enter handler.
class Logged : public Form {
 public:
  Logged(const QString& name, QStringList& log) {
    setObjectName(name);
    setWindowTitle(name);
    auto* layout = new QVBoxLayout(this);
    outside = new QLineEdit(this);
    layout->addWidget(outside);
    box = new QWidget(this);
    auto* inner = new QVBoxLayout(box);
    first = new QLineEdit(box);
    second = new QLineEdit(box);
    inner->addWidget(first);
    inner->addWidget(second);
    layout->addWidget(box);
    onActivate = [this, name, &log](QObject*) {
      log << name + (activatedByShowing() ? QStringLiteral(":showing") : QStringLiteral(":return"));
    };
    setEnterHandler(box, [name, &log](QObject*) { log << name + QStringLiteral(":enter box"); });
    setEnterHandler(first, [name, &log](QObject*) { log << name + QStringLiteral(":enter first"); });
  }
  QLineEdit* outside;
  QWidget* box;
  QLineEdit* first;
  QLineEdit* second;
};

// Two top-level forms A and B, a plain window W of the application that is
// no form, and the log they write.
struct TopLevel {
  QStringList log;
  std::unique_ptr<Logged> a = std::make_unique<Logged>(QStringLiteral("A"), log);
  std::unique_ptr<Logged> b = std::make_unique<Logged>(QStringLiteral("B"), log);
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
};

struct Sequence {
  const char* what;
  std::function<void(TopLevel&)> steps;
  QStringList handlers;
  State endState;  // A's
};

TEST(FormMachine, TopLevelSequencesRunTheirHandlers) {
  const std::vector<Sequence> sequences{
      {"shown", [](TopLevel& t) { t.a->Show(); }, {"A:showing"}, State::Active},
      {"shown again while active",
       [](TopLevel& t) {
         t.a->Show();
         t.a->Show();
       },
       {"A:showing"},
       State::Active},
      {"a form closes over it",
       [](TopLevel& t) {
         t.a->Show();
         t.b->Show();
         t.b->Close();
         toolkit::activateNow(t.a.get());  // what a window manager does
       },
       {"A:showing", "B:showing", "A:return"},
       State::Active},
      {"a plain window closes over it",
       [](TopLevel& t) {
         t.a->Show();
         t.w->show();
         toolkit::activateNow(t.w.get());
         t.w->hide();
         toolkit::activateNow(t.a.get());
       },
       {"A:showing", "A:return"},
       State::Active},
      {"the user moves between two open windows",
       [](TopLevel& t) {
         t.a->Show();
         t.b->Show();
         toolkit::activateNow(t.a.get());
         toolkit::activateNow(t.b.get());
         toolkit::activateNow(t.a.get());
       },
       {"A:showing", "B:showing"},
       State::Active},
      {"the application loses the focus and regains it",
       [](TopLevel& t) {
         t.a->Show();
         QApplication::setActiveWindow(nullptr);
         toolkit::activateNow(t.a.get());
       },
       {"A:showing"},
       State::Active},
      {"covered, then the application away and back to the window over it",
       [](TopLevel& t) {
         t.a->Show();
         t.b->Show();
         QApplication::setActiveWindow(nullptr);
         toolkit::activateNow(t.b.get());
       },
       {"A:showing", "B:showing"},
       State::Covered},
      {"closed and shown again",
       [](TopLevel& t) {
         t.a->Show();
         t.a->Close();
         t.a->Show();
       },
       {"A:showing", "A:showing"},
       State::Active},
      {"hidden",
       [](TopLevel& t) {
         t.a->Show();
         t.a->Close();
       },
       {"A:showing"},
       State::Hidden},
      {"the focus moves inside it, then a form closes over it",
       [](TopLevel& t) {
         t.a->Show();
         t.a->focusControl(t.a->first);
         t.a->focusControl(t.a->second);  // inside the box: only a control is entered
         t.a->focusControl(t.a->first);
         t.b->Show();
         t.b->Close();
         toolkit::activateNow(t.a.get());  // the focus comes back to the active control: no move
       },
       {"A:showing", "A:enter box", "A:enter first", "A:enter first", "B:showing", "A:return"},
       State::Active},
      {"late answers of the window system for two open forms",
       [](TopLevel& t) {
         t.a->Show();
         t.b->Show();
         QApplication::processEvents();  // the answers to both showings and requests
       },
       {"A:showing", "B:showing"},
       State::Covered},
      {"late answers for a form closed since",
       [](TopLevel& t) {
         t.a->Show();
         t.b->Show();
         t.b->Close();
         toolkit::activateNow(t.a.get());
         QApplication::processEvents();  // B's answers come when B is hidden
         t.b->Show();
       },
       {"A:showing", "B:showing", "A:return", "B:showing"},
       State::Covered},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.what);
    QApplication::processEvents();  // what an earlier sequence left to answer
    TopLevel t;
    s.steps(t);
    EXPECT_EQ(t.log, s.handlers);
    EXPECT_EQ(t.a->activationState(), s.endState);
    EXPECT_FALSE(t.a->activatedByShowing());
    QApplication::processEvents();
    t.a->hide();
    t.b->hide();
    t.w->hide();
  }
}

// Late answers for a window hidden by now never leave the activation on it
// (the offscreen platform answers every showing, also one that has ended).
TEST(FormMachine, ALateAnswerForAHiddenWindowLeavesTheActivationWhereItWas) {
  QApplication::processEvents();
  QStringList log;
  Logged a(QStringLiteral("A"), log);
  Logged b(QStringLiteral("B"), log);
  Logged c(QStringLiteral("C"), log);
  // The form that has the activation keeps it.
  a.Show();
  QWidget plain;
  plain.show();  // shown and hidden before the window system answered
  plain.hide();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &a);
  EXPECT_EQ(a.activationState(), State::Active);
  // A form closed before its answers came gives the activation they bring it
  // to the window it was shown over...
  b.Show();
  b.Close();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &a);
  EXPECT_EQ(b.activationState(), State::Hidden);
  // ...or to none, when it stood over none.
  a.Close();
  QApplication::setActiveWindow(nullptr);
  c.Show();
  c.Close();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(log, QStringList({"A:showing", "B:showing", "A:return", "C:showing"}));
}

// A main window with an MDI area and two child forms, as the host has.
struct Mdi {
  QStringList log;
  QMainWindow main;
  QMdiArea* area = new QMdiArea;
  Logged* a = child(QStringLiteral("A"));
  Logged* b = child(QStringLiteral("B"));

  Mdi() {
    main.setCentralWidget(area);
    main.resize(800, 600);
    main.show();
    toolkit::activateNow(&main);
  }
  Logged* child(const QString& name) {
    auto* form = new Logged(name, log);
    form->setFormStyle(toolkit::FormStyle::MDIChild);
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->hide();
    form->setSubWindow(sub);
    return form;
  }
};

struct MdiSequence {
  const char* what;
  std::function<void(Mdi&)> steps;
  QStringList handlers;
  State endState;  // A's
};

TEST(FormMachine, MdiChildSequencesRunTheirHandlers) {
  const std::vector<MdiSequence> sequences{
      {"shown", [](Mdi& m) { m.a->Show(); }, {"A:showing"}, State::Active},
      {"another child shown, then back",
       [](Mdi& m) {
         m.a->Show();
         m.b->Show();
         m.area->setActiveSubWindow(m.a->subWindow());
       },
       {"A:showing", "B:showing", "A:return"},
       State::Active},
      {"back and forth between two open children",
       [](Mdi& m) {
         m.a->Show();
         m.b->Show();
         m.area->setActiveSubWindow(m.a->subWindow());
         m.area->setActiveSubWindow(m.b->subWindow());
       },
       {"A:showing", "B:showing", "A:return", "B:return"},
       State::Covered},
      {"the area loses its active child and gets it back",
       [](Mdi& m) {
         m.a->Show();
         m.area->setActiveSubWindow(nullptr);
         m.area->setActiveSubWindow(m.a->subWindow());
       },
       {"A:showing"},
       State::Active},
      {"a modal window over the main window closes",
       [](Mdi& m) {
         m.a->Show();
         {
           toolkit::ModalScope scope;
           QWidget dialog;
           dialog.show();
           toolkit::activateNow(&dialog);
         }
       },
       {"A:showing"},
       State::Active},
      {"the other child closes, then the user goes back",
       [](Mdi& m) {
         m.a->Show();
         m.b->Show();
         m.b->onClose = [](QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; };
         m.b->Close();
         m.area->setActiveSubWindow(m.a->subWindow());
       },
       {"A:showing", "B:showing", "A:return"},
       State::Active},
      {"shown again while it is the active child",
       [](Mdi& m) {
         m.a->Show();
         m.a->Show();
       },
       {"A:showing"},
       State::Active},
  };
  for (const MdiSequence& s : sequences) {
    SCOPED_TRACE(s.what);
    QApplication::processEvents();
    Mdi m;
    s.steps(m);
    EXPECT_EQ(m.log, s.handlers);
    EXPECT_EQ(m.a->activationState(), s.endState);
    QApplication::processEvents();
  }
}

// ---- the modal showing's result

struct Ending {
  const char* what;
  std::function<void(Logged&)> setUp;  // before the showing
  std::function<void(Logged&)> close;  // inside it
  int result;
};

// Each showing also gives the activation back to the form below before it
// returns, the modal form gone by then.
TEST(FormMachine, ShowModalReturnsTheResultTheFormClosedWith) {
  using namespace toolkit;
  const std::vector<Ending> endings{
      {"a result set", {}, [](Logged& f) { f.setModalResult(mrYes); }, mrYes},
      {"Close()", {}, [](Logged& f) { f.Close(); }, mrCancel},
      {"the window's close button", {}, [](Logged& f) { f.close(); }, mrCancel},
      {"a result its close handler sets",
       [](Logged& f) { f.onClose = [&f](QObject*, CloseAction&) { f.setModalResult(mrAbort); }; },
       [](Logged& f) { f.close(); }, mrAbort},
      {"a command's result, while it runs",
       {},
       [](Logged& f) {
         const ClosingResult ok(f, mrOk);
         f.Close();
       },
       mrOk},
      {"a result of its own over the command's",
       {},
       [](Logged& f) {
         const ClosingResult ok(f, mrOk);
         f.setModalResult(mrNo);
       },
       mrNo},
      {"a refused close forgets its result",
       [](Logged& f) {
         auto refuse = std::make_shared<bool>(true);
         f.onClose = [refuse](QObject*, CloseAction& a) {
           if (std::exchange(*refuse, false)) a = CloseAction::None;
         };
       },
       [](Logged& f) {
         f.setModalResult(mrOk);
         EXPECT_TRUE(f.isVisible());
         EXPECT_EQ(f.modalResult(), mrNone);
         const ClosingResult ok(f, mrOk);  // a command that ends without closing
         EXPECT_TRUE(f.isVisible());
       },
       mrCancel},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    QApplication::processEvents();
    QStringList log;
    Logged below(QStringLiteral("A"), log);
    Logged form(QStringLiteral("B"), log);
    below.Show();
    bool formGone = false;
    below.onActivate = [&](QObject*) {
      log << QStringLiteral("A:return");
      formGone = !form.isVisible();
    };
    if (e.setUp) e.setUp(form);
    testsupport::runWhen([&] { return form.isVisible(); },
                         [&] {
                           e.close(form);
                           if (form.isVisible()) form.Close();
                         },
                         10000, [&] { form.Close(); });
    EXPECT_EQ(form.ShowModal(), e.result);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(QApplication::activeWindow(), &below);
    EXPECT_EQ(log, QStringList({"A:showing", "B:showing", "A:return"}));
    EXPECT_TRUE(formGone);
  }
}

TEST(FormMachine, AFormFreedOrDestroyedDuringItsShowingGivesItsResult) {
  using namespace toolkit;
  QStringList log;
  QPointer<Logged> freed = new Logged(QStringLiteral("A"), log);
  freed->onClose = [](QObject*, CloseAction& a) { a = CloseAction::Free; };
  testsupport::runWhen([&] { return freed && freed->isVisible(); }, [&] { freed->setModalResult(mrRetry); });
  EXPECT_EQ(freed->ShowModal(), mrRetry);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(freed.isNull());

  QPointer<Logged> destroyed = new Logged(QStringLiteral("B"), log);
  testsupport::runWhen([&] { return destroyed && destroyed->isVisible(); }, [&] { delete destroyed.data(); });
  EXPECT_EQ(destroyed->ShowModal(), mrCancel);
  EXPECT_TRUE(destroyed.isNull());
}

// A second modal showing of a form already shown modally is refused with a
// reason; the first goes on.
TEST(FormMachine, AFormAlreadyShownModallyIsNotShownModallyAgain) {
  QStringList log;
  Logged form(QStringLiteral("A"), log);
  QString reason;
  testsupport::runWhen([&] { return form.isVisible(); },
                       [&] {
                         try {
                           form.ShowModal();
                         } catch (const toolkit::Error& e) {
                           reason = e.message();
                         }
                         EXPECT_TRUE(form.isModal());
                         form.setModalResult(toolkit::mrOk);
                       });
  EXPECT_EQ(form.ShowModal(), toolkit::mrOk);
  EXPECT_EQ(reason, QStringLiteral("A janela \"A\" já está aberta."));
}

// Activating runs the handlers at once and processes nothing else: what was
// posted or is due waits for the event loop.
TEST(FormMachine, ShowingAndGivingTheActivationBackProcessNoEvents) {
  QApplication::processEvents();
  QStringList log;
  Logged a(QStringLiteral("A"), log);
  QWidget plain;
  bool posted = false;
  bool timer = false;
  QMetaObject::invokeMethod(
      qApp, [&] { posted = true; }, Qt::QueuedConnection);
  QTimer::singleShot(0, qApp, [&] { timer = true; });
  a.Show();
  EXPECT_EQ(log, QStringList({"A:showing"}));
  {
    toolkit::ModalScope scope;
    plain.show();
    toolkit::activateNow(&plain);
    plain.hide();
  }
  EXPECT_EQ(QApplication::activeWindow(), &a);
  EXPECT_EQ(log, QStringList({"A:showing", "A:return"}));
  EXPECT_FALSE(posted);
  EXPECT_FALSE(timer);
  QApplication::processEvents();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(timer);
}

}  // namespace
