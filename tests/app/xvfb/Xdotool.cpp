/*
 * Runs the xdotool program for X input and polls until its effect shows in Qt, since the X server
 * reports focus changes to the application asynchronously.
 */
#include "Xdotool.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>

namespace quillmar::test {

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool giveKeyboardTo(QWidget& widget) {
    QWidget& window = *widget.window();
    window.raise();
    window.activateWindow();
    // Qt's focus widget belongs to the active window, so activation is awaited before the widget's
    // own focus is set and checked.
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                  QString::number(window.winId())}) ||
        !waitUntil([&] { return QApplication::activeWindow() == &window; })) {
        return false;
    }
    widget.setFocus();
    return waitUntil([&] { return QApplication::focusWidget() == &widget; });
}

} // namespace quillmar::test
