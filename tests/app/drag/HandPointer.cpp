/*
 * Turns pointer gestures and key presses into runs of xdotool and sends them to the application
 * while its event loop keeps turning. A drag or a menu choice becomes a list of steps, each with
 * an optional condition to wait for and a function that makes its arguments, while clicks and keys
 * are a single step. One timer-driven runner takes every such list through in order and reports
 * trouble both as a test failure and as a false result. Points are mapped to the widget's window
 * before they are sent.
 */
#include "HandPointer.h"

#include "support/TestSupport.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableViewController.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

// About 400 points a second, a calm hand's pace.
constexpr double stepLength = 6;
// Seconds between two moves: 6 points every 0.015 s make the 400 a second.
const QString stepPause = QStringLiteral("0.015");
// The pauses after the press and over the target.
const QString holdPause = QStringLiteral("0.3");
// Where the hand comes from: a little below the point it presses at.
constexpr QPoint approach(0, 30);
// Between two keys, as a person types.
const QString keyDelay = QStringLiteral("40");

// One run of xdotool, started once what it waits for holds; its arguments
// are made then.
struct Step {
    // Empty when the step may start as soon as the one before has ended.
    std::function<bool()> readyWhen;
    // Called once, after readyWhen held, so it may use what that condition found.
    std::function<QStringList()> arguments;
};

// The sleep is one of xdotool's own commands, so the pause passes in its process and the
// application goes on handling events.
QStringList rest() {
    return {QStringLiteral("sleep"), holdPause};
}

// Appends the moves from one point of the window to another.
void travel(QStringList& steps, const QWidget& window, QPoint from, QPoint to) {
    const QPoint way = to - from;
    // Rounded up so that no move is longer than stepLength, and at least 1 so that a way of no
    // length does not divide by zero below. The approach of 30 points gives 5 steps, which is six
    // moves counting the starting point.
    const int count = std::max(1, int(std::ceil(std::hypot(way.x(), way.y()) / stepLength)));
    const QString id = QString::number(window.winId());
    for (int step = 0; step <= count; ++step) {
        // Worked out from the start each time, so rounding does not add up and the last move lands
        // exactly on the target.
        const QPoint at = from + way * step / count;
        steps << QStringLiteral("mousemove") << QStringLiteral("--window") << id
              << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
              << stepPause;
    }
}

// The point is mapped when this is called, so the widget must already be where it will be clicked.
QStringList clickAt(const QWidget& widget, QPoint point, int button, int count = 1) {
    const QWidget& window = *widget.window();
    const QPoint at = widget.mapTo(&window, point);
    QStringList steps;
    travel(steps, window, at + approach, at);
    steps << QStringLiteral("click") << QStringLiteral("--repeat") << QString::number(count)
          << QString::number(button);
    return steps;
}

// Runs the steps in turn while the application handles what they send: a
// step starts once the one before has ended and it is ready. Everything is
// driven by a timer, so it goes on inside the loops the application runs.
// After a failure the button goes up and open menus close, so that nothing
// is left hanging.
bool runInTurn(const QList<Step>& steps) {
    QProcess process;
    qsizetype next = 0;
    bool failed = false;
    bool bailedOut = false;
    QElapsedTimer waiting;
    const auto succeeded = [&] {
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            return true;
        }
        ADD_FAILURE() << "xdotool failed: " << process.readAllStandardError().toStdString();
        return false;
    };
    // A failed start only sets the flag here; the next tick of the timer then does the cleaning
    // up.
    const auto start = [&](const QStringList& arguments) {
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForStarted(hangGuardMs)) {
            ADD_FAILURE() << "xdotool did not start";
            failed = true;
        }
    };
    // Declared after the state its handler refers to, so it is destroyed before any of that.
    QTimer turn;
    turn.setInterval(10);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (process.state() != QProcess::NotRunning || next == steps.size() || bailedOut) {
            return;
        }
        // Before the first step there is no run to judge. Later the process still holds the exit
        // of the step before this one.
        if (failed || (next > 0 && !succeeded())) {
            failed = true;
            // Set before the start, so the release and the Escapes are sent once, whether or not
            // that run succeeds.
            bailedOut = true;
            start({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("key"),
                   QStringLiteral("Escape"), QStringLiteral("Escape"), QStringLiteral("Escape")});
            return;
        }
        const Step& step = steps.at(next);
        if (step.readyWhen && !step.readyWhen()) {
            // Started at the first refusal, so the guard measures this step's waiting and not the
            // runs before it.
            if (!waiting.isValid()) {
                waiting.start();
            }
            if (waiting.elapsed() < hangGuardMs) {
                return;
            }
            ADD_FAILURE() << "step " << next << " waited in vain for what should have happened";
            failed = true;
            return;
        }
        // Gives the next step that has to wait its full time again.
        waiting.invalidate();
        ++next;
        start(step.arguments());
    });
    turn.start();
    const auto done = [&] {
        return process.state() == QProcess::NotRunning && (bailedOut || next == steps.size());
    };
    // The limit covers the whole sequence, on top of the guard each waiting step has. The wait has
    // to keep events going, as the timer fires from them.
    if (!waitUntil(done, 4 * hangGuardMs)) {
        ADD_FAILURE() << "xdotool did not finish";
        return false;
    }
    // The timer judges a step only when it is about to start another, so the last one's exit is
    // judged here.
    return !failed && succeeded();
}

bool runXdotool(const QStringList& arguments) {
    return runInTurn({{{}, [arguments] { return arguments; }}});
}

} // namespace

bool HandPointer::drag(const QWidget& from, QPoint fromPoint, const QWidget& to,
                       QPoint toPoint) const {
    return drag(from, fromPoint, {{&to, toPoint, {}}});
}

// Splits the drag where the hand rests, because a condition can only be asked between two runs.
// Two stops give three parts: approach, press and way to the first; rest and way to the second;
// rest and release. The first part has no condition, and each later one has that of the stop it
// begins at. All points are mapped before the press, so a layout that shifts during the drag is
// not followed, and every stop must lie in the window of the widget the drag starts from.
bool HandPointer::drag(const QWidget& from, QPoint fromPoint, const QList<Stop>& stops) const {
    const QWidget& window = *from.window();
    QPoint at = from.mapTo(&window, fromPoint);
    QStringList press;
    travel(press, window, at + approach, at);
    press << QStringLiteral("mousedown") << QStringLiteral("1") << rest();
    QList<QStringList> parts{press};
    QList<std::function<bool()>> rests{{}};
    for (const Stop& stop : stops) {
        const QPoint next = stop.widget->mapTo(&window, stop.point);
        travel(parts.last(), window, at, next);
        parts.append(rest());
        rests.append(stop.restUntil);
        at = next;
    }
    parts.last() << QStringLiteral("mouseup") << QStringLiteral("1");
    QList<Step> steps;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        steps.append({rests.at(index), [part = parts.at(index)] { return part; }});
    }
    return runInTurn(steps);
}

bool HandPointer::click(const QWidget& widget, QPoint point, int button, int count) const {
    return runXdotool(clickAt(widget, point, button, count));
}

// The opening click is followed by two functions for each title: one looks for the item until it
// shows, the other clicks it and moves on to its submenu. They share the locals below by
// reference, which holds because the steps have all run before this returns.
bool HandPointer::chooseFromMenu(const QWidget& widget, QPoint point, int button, QMenu* menu,
                                 const QStringList& titles) const {
    QList<Step> steps{{{}, [&] { return clickAt(widget, point, button); }}};
    // The menu the next title is in, and its item of that title.
    QPointer<QMenu> current = menu;
    // True only until the first item is chosen; from then on the menu comes from that item.
    bool opensOwnMenu = menu == nullptr;
    QAction* item = nullptr;
    // Drops the mnemonic marks, so "&Delete" is found as "Delete".
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (const QString& title : titles) {
        const auto ready = [&current, &opensOwnMenu, &item, plain, title] {
            // Cleared on every try, so an item found for an earlier title cannot pass for this
            // one.
            item = nullptr;
            if (opensOwnMenu && !current) {
                current = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            }
            if (current && current->isVisible()) {
                for (QAction* action : current->actions()) {
                    if (action->isVisible() && plain(action->text()) == title) {
                        item = action;
                    }
                }
            }
            return item != nullptr;
        };
        const auto choose = [&current, &opensOwnMenu, &item] {
            // Made before current moves on, since the item's place is known to the menu that holds
            // it. An item without a submenu leaves current null, so a further title would wait
            // until the guard runs out.
            const QStringList steps = clickAt(*current, current->actionGeometry(item).center(), 1);
            current = item->menu();
            opensOwnMenu = false;
            return steps;
        };
        steps.append({ready, choose});
    }
    return runInTurn(steps);
}

bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window, hangGuardMs);
}

bool pressKeys(const QStringList& keys) {
    return runXdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), keyDelay} +
                      keys);
}

bool typeText(const QString& text) {
    return runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), keyDelay, text});
}

bool retypeCell(MDTableViewController& table, int row, int column, const QString& text) {
    const QRect cell = table.tableView()->visualRect(table.model()->index(row, column));
    // The viewport is clicked because visualRect gives its coordinates. Each part runs only if the
    // one before succeeded: keys sent before the field has the focus would go elsewhere, and
    // Ctrl+A selects the old text so that typing replaces it.
    return HandPointer().click(*table.tableView()->viewport(), cell.center(), 1, 2) &&
           waitUntil([&] {
               return table.editorField() && QApplication::focusWidget() == table.editorField();
           }) &&
           pressKeys({"ctrl+a"}) && typeText(text);
}

} // namespace quillmar::test
