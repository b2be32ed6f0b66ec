/*
 * Runs the text view in a separate process on a virtual X display, sends it real key presses and
 * judges a screenshot of the result. The two sides talk in lines over standard input and output:
 * the test waits for "ready", types until the reported end of the text matches, writes "shoot" and
 * waits for "shot". Only then is the image file complete enough to load, and the caret's expected
 * place known from the "caret:" line printed before it.
 */
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Collects the lines a process prints.
struct Lines {
    QStringList lines;
    // Bytes after the last line break. Output arrives in arbitrary pieces: "rea" followed by
    // "dy\nca" yields the line "ready" and leaves "ca" here for the next read.
    QByteArray pending;
    void read(QProcess& process) {
        pending += process.readAllStandardOutput();
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            lines.append(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    }
    bool has(const QString& line) const { return lines.contains(line); }
    // The rest of the first line that starts with the prefix.
    QString after(const QString& prefix) const {
        // Gives an empty string when no line matches, which the caller notices by counting the
        // parts it splits off.
        for (const QString& line : lines) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QString();
    }
};

bool isCaretRed(const QColor& color) {
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

} // namespace

TEST(TextViewWindow, ShowsALongNoteTakesTypedKeysAndDrawsTheSelectionAndItsCaret) {
    // Every machine that runs the tests has both (scripts/install-deps.sh).
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
    test::VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    test::TemporaryFolder folder;
    const QString screenshot = folder.filePath("window.png");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    // Both processes share the virtual display, and the xcb platform makes the window an X11 one
    // that xdotool can find.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess window;
    window.setProcessEnvironment(environment);
    Lines output;
    // Connected before the start so that early output is collected too.
    QObject::connect(&window, &QProcess::readyReadStandardOutput, [&] { output.read(window); });
    window.start(QStringLiteral(QUILLMAR_BINARY_DIR "/tests/textkit/text_view_window"),
                 {screenshot});
    ASSERT_TRUE(test::waitUntil([&] { return output.has("ready"); }))
        << output.lines.join('\n').toStdString();

    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    // One chained command: wait for the window to exist, wait until it has the focus, then type
    // with 30 ms between keys.
    xdotool.start("xdotool", {"search", "--sync", "--name", "Quillmar text view window",
                              "windowfocus", "--sync", "type", "--delay", "30", "typed keys"});
    ASSERT_TRUE(xdotool.waitForFinished(test::hangGuardMs));
    // The end of xdotool does not mean that the window has handled the keys. It reports its text
    // after every change, so the last line ends this way only once the final key is in.
    ASSERT_TRUE(test::waitUntil([&] {
        return !output.lines.isEmpty() && output.lines.last().endsWith("typed keys");
    })) << output.lines.join('\n').toStdString();

    window.write("shoot\n");
    ASSERT_TRUE(test::waitUntil([&] { return output.has("shot"); }));
    window.waitForFinished(10000);

    const QImage image(screenshot);
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    int highlighted = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // The three bands leave gaps on purpose: grey edges of smoothed letters have little
            // saturation and count as neither text, background nor selection.
            dark += color.lightness() < 80;
            light += color.lightness() > 230;
            highlighted +=
                color.saturation() > 60 && color.lightness() > 80 && color.lightness() < 230;
        }
    }
    EXPECT_GT(dark, 500) << "text";
    EXPECT_GT(light, 10000) << "background";
    EXPECT_GT(highlighted, 2000) << "selection";

    // The caret: a 1-pixel red column at the start of the selection (its
    // moving end), and no red anywhere else.
    const QStringList caret = output.after("caret:").split(u',');
    ASSERT_EQ(caret.size(), 3) << output.lines.join('\n').toStdString();
    const int caretX = caret[0].toInt();
    const int caretY = caret[1].toInt();
    const int caretHeight = caret[2].toInt();
    // Also keeps the check of the red column meaningful, since it allows two missing rows: at a
    // height of 2, no red at all would pass.
    ASSERT_GT(caretHeight, 10);
    int redInColumn = 0;
    QStringList redElsewhere;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isCaretRed(image.pixelColor(x, y)))
                continue;
            if (x == caretX && y >= caretY && y < caretY + caretHeight)
                ++redInColumn;
            else
                redElsewhere.append(QStringLiteral("%1,%2").arg(x).arg(y));
        }
    }
    // The reported rectangle is widened to whole pixels, so its top and bottom rows may be only
    // partly covered and not red enough.
    EXPECT_GE(redInColumn, caretHeight - 2) << "caret at " << caretX << "," << caretY;
    EXPECT_TRUE(redElsewhere.isEmpty()) << redElsewhere.join(' ').toStdString();
    // QFile::copy does not overwrite, so the picture of the previous run has to go first. The copy
    // is also made when the pixel expectations above fail.
    QFile::remove(QStringLiteral(QUILLMAR_BINARY_DIR "/tests/textkit/text_view_window.png"));
    QFile::copy(screenshot,
                QStringLiteral(QUILLMAR_BINARY_DIR "/tests/textkit/text_view_window.png"));
}
