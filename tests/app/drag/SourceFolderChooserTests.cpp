#include "ApplicationFixture.h"
#include "HandPointer.h"
#include "WindowInput.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHash>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>

namespace quillmar::test {
namespace {

// The values xdotool reports for commands given --shell ("X=10").
QHash<QByteArray, qlonglong> xdotoolValues(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    QHash<QByteArray, qlonglong> values;
    if (!xdotool.waitForFinished(hangGuardMs) || xdotool.exitCode() != 0) {
        ADD_FAILURE() << "xdotool failed: " << xdotool.readAllStandardError().toStdString();
        return values;
    }
    for (const QByteArray& line : xdotool.readAllStandardOutput().split('\n')) {
        if (const qsizetype equals = line.indexOf('='); equals > 0) {
            values.insert(line.left(equals), line.mid(equals + 1).toLongLong());
        }
    }
    return values;
}

// Where the window that a person sees at a point of the screen lies: xdotool
// moves the pointer there and reports the window under it (the window
// manager's frame around a window, or the window itself).
QRect windowOnTopAt(QPoint global) {
    const auto pointer =
        xdotoolValues({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                       QString::number(global.x()), QString::number(global.y()),
                       QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    const auto window =
        xdotoolValues({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                       QString::number(pointer.value("WINDOW"))});
    return QRect(int(window.value("X")), int(window.value("Y")), int(window.value("WIDTH")),
                 int(window.value("HEIGHT")));
}

// What the folder dialog was like while it showed.
struct ShownDialog {
    QWidget* ownerWindow = nullptr;
    QWindow* transientParent = nullptr;
    QRect frame;
    QRect geometry;
    std::optional<QRect> onTop;
};

class SourceFolderChooserTest : public ApplicationFixture {
protected:
    // The settings window is the process's one, and stays above the others:
    // left open it would cover the next test's window.
    void TearDown() override {
        Preferencer::shared().closeWindow();
        ApplicationFixture::TearDown();
    }
};

// File ▸ New ▸ Source… opens the settings at their Source page; the person
// adds a source and clicks "Choose…", all under a window manager: the
// folder dialog belongs to the settings window, which stays above the
// others, and shows in front of it where the two overlap.
TEST_F(SourceFolderChooserTest, TheFolderDialogShowsInFrontOfTheSettingsWindow) {
    launch();
    ASSERT_TRUE(showActive(window()));
    HandPointer hand;
    QMenuBar* bar = window().menuBar();
    QAction* file = bar->actions().first();
    ASSERT_TRUE(hand.chooseFromMenu(*bar, bar->actionGeometry(file).center(), 1, file->menu(),
                                    {"New", "Source..."}));
    QWidget* settings = Preferencer::shared().preferencesWindowController().window();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == settings; }));
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = shownButton(*settings, "Add Source")) != nullptr; }));
    ASSERT_TRUE(hand.click(*add, add->rect().center()));
    QPushButton* choose = shownButton(*settings, "Choose…");
    ASSERT_NE(choose, nullptr);
    ASSERT_TRUE(waitUntil([&] { return choose->isEnabled(); }));

    // The dialog runs its own loop: it is looked at from inside it, once the
    // window manager has given it the keyboard, and then closed.
    std::optional<ShownDialog> shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown || !dialog || QApplication::activeWindow() != dialog) {
            return;
        }
        shown = ShownDialog{dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr,
                            dialog->windowHandle()->transientParent(), dialog->frameGeometry(),
                            dialog->geometry(), std::nullopt};
        const QRect overlap = dialog->frameGeometry() & settings->frameGeometry();
        if (!overlap.isEmpty()) {
            shown->onTop = windowOnTopAt(overlap.center());
        }
        dialog->reject();
    });
    watch.start();
    ASSERT_TRUE(hand.click(*choose, choose->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));

    EXPECT_EQ(shown->ownerWindow, settings);
    EXPECT_EQ(shown->transientParent, settings->windowHandle());
    ASSERT_TRUE(shown->onTop.has_value()) << "the dialog does not overlap the settings window";
    // The window on top is the dialog itself or the window manager's frame
    // around it, whose edges Qt may not know yet when it looks (its frame
    // geometry is then the dialog's own): a window that holds the dialog and
    // is no larger than a frame's title bar and borders make it.
    constexpr int widestFrameEdges = 64;
    const QRect& onTop = *shown->onTop;
    EXPECT_TRUE(onTop.contains(shown->geometry) &&
                onTop.width() - shown->geometry.width() <= widestFrameEdges &&
                onTop.height() - shown->geometry.height() <= widestFrameEdges)
        << "the dialog lies at " << shown->frame.x() << "," << shown->frame.y()
        << ", the window on top at " << shown->onTop->x() << "," << shown->onTop->y();
}

} // namespace
} // namespace quillmar::test
