/*
 * Drives the real outline window in a process of its own with real mouse events, to cover a drag
 * from the press to the move on disk. The window runs on a virtual display and prints its row
 * positions, a ready line and its reports to standard output, which Output gathers into lines. The
 * test reads the positions from there, has xdotool perform the drag on the same display, then
 * checks the disk and the later lines. The ready line must come first, because the row positions
 * are looked up right after it.
 */
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// What the outline window prints, line by line.
struct Output {
    QStringList lines;
    // Bytes after the last newline, kept until the rest of their line arrives. Decoding whole
    // lines only also keeps a UTF-8 character split between two reads intact.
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
    // The screen rectangle of the row of the item at path.
    QRect row(const QString& path) const {
        for (const QString& line : lines) {
            // The colon after the path keeps "/n/a.md" from matching a row of "/n/a.md.bak". The
            // first matching line wins.
            if (line.startsWith(QStringLiteral("row:") + path + ':')) {
                // The numbers are left, top and height, taken after the last colon so that a colon
                // in the path does no harm. "row:/n/a.md:10,40,24" gives a rectangle at 10,40 that
                // is 24 high; the width of 200 is fixed here, not printed.
                const QStringList numbers = line.section(':', -1).split(',');
                return QRect(numbers.value(0).toInt(), numbers.value(1).toInt(), 200,
                             numbers.value(2).toInt());
            }
        }
        // A null rectangle, which isValid() rejects, stands for a row that was not printed.
        return {};
    }
};

// A note dragged with the real mouse and dropped between the children of a
// folder moves into that folder on disk and stays the open one.
TEST(OutlineWindowTests, ANoteDraggedBetweenAFoldersChildrenMovesIntoIt) {
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder folder;
    const QString note = folder.write(QStringLiteral("Notes/a.md"), "moving note");
    folder.write(QStringLiteral("Notes/Folder/inner.md"), "stays");
    // Links in the temporary path are resolved, and the expected lines below are all built from
    // this form.
    const QString source = QFileInfo(folder.filePath(QStringLiteral("Notes"))).canonicalFilePath();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess window;
    window.setProcessEnvironment(environment);
    Output output;
    // Connected before the start, so that the first output is not missed.
    QObject::connect(&window, &QProcess::readyReadStandardOutput, [&] { output.read(window); });
    window.start(QStringLiteral(QUILLMAR_BINARY_DIR "/tests/sidebar/outline/outline_window"),
                 {source});
    ASSERT_TRUE(waitUntil([&] { return output.has("ready"); }))
        << output.lines.join('\n').toStdString();

    const QRect from = output.row(source + "/a.md");
    const QRect between = output.row(source + "/Folder/inner.md");
    ASSERT_TRUE(from.isValid() && between.isValid()) << output.lines.join('\n').toStdString();
    const QPoint start(from.left() + 60, from.center().y());
    // Just inside the top edge of the folder's child: between its children.
    const QPoint end(between.left() + 60, between.top() + 2);
    // All steps go to a single xdotool run, which carries them out in order; --sync waits until
    // the pointer has really moved.
    QStringList steps{"mousemove", "--sync", QString::number(start.x()), QString::number(start.y()),
                      "mousedown", "1"};
    // Qt starts a drag only after the pointer has moved some distance with the button down, so the
    // way is covered in ten steps with pauses. Step 10 lands exactly on the end point.
    for (int step = 1; step <= 10; ++step) {
        const QPoint point = start + (end - start) * step / 10;
        steps << "sleep"
              << "0.05"
              << "mousemove"
              << "--sync" << QString::number(point.x()) << QString::number(point.y());
    }
    // The pointer rests over the target before the release, so the window can take in the last
    // move.
    steps << "sleep"
          << "0.3"
          << "mouseup"
          << "1";
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool", steps);
    ASSERT_TRUE(xdotool.waitForFinished(hangGuardMs));

    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(source + "/Folder/a.md"); }))
        << output.lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(note));
    const QString move = "move:" + source + "/a.md>" + source + "/Folder/a.md";
    EXPECT_TRUE(waitUntil([&] { return output.has(move); }))
        << output.lines.join('\n').toStdString();
    // The dragged note was chosen by the press; it is opened again where it
    // went.
    EXPECT_TRUE(waitUntil([&] { return output.has("select:" + source + "/Folder/a.md"); }))
        << output.lines.join('\n').toStdString();
    // The process is ended and waited for here, since a QProcess must not be destroyed while its
    // program runs.
    window.kill();
    window.waitForFinished(10000);
}

} // namespace
} // namespace quillmar::test
