/*
 * Drives a launched application from the outside and checks which files it opens, through the
 * calls for files handed in, the Back and Forward actions and the File dialog. The tests write
 * files below the fixture's home folder, then read two results: the paths in the outline's
 * unmanaged section and the current entry of the navigation history. The last test also parses the
 * desktop's recently used list, because that record lives outside the application.
 */
#include "ApplicationFixture.h"
#include "app/MainMenu.h"
#include "sidebar/outline/SpaceOutline.h"
#include "storage/FileModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QXmlStreamReader>

namespace quillmar::test {
namespace {

using OpeningFilesTest = ApplicationFixture;

// The files the outline lists under Unmanaged Files.
QStringList unmanagedPaths(SpaceOutline& outline) {
    QStringList paths;
    for (const TreeItem& item : outline.sectionItems(QString(SpaceOutline::unmanagedSectionID))) {
        // A section can hold other kinds of item, so those that are not file models are passed
        // over.
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
            paths.append((*file)->url().toLocalFile());
        }
    }
    return paths;
}

// The item the window shows: the history's current entry.
QString currentPath(AppDelegate& app) {
    const NavigationHistory& history = app.navigationHistory();
    // A negative index means nothing has been opened yet; the empty string returned then also
    // keeps at() from being called with a bad index.
    return history.index() < 0 ? QString() : history.urls().at(history.index()).toLocalFile();
}

TEST_F(OpeningFilesTest, OnlyMarkdownFilesOpenAndAMissingOneGivesOneAlert) {
    launch();
    const QUrl text = writeFile("inbox/a.txt", "plain");
    const QUrl upper = writeFile("inbox/b.MD", "# B\n");
    const QUrl other = writeFile("inbox/c.md", "# C\n");
    const QString missing = homePath() + "/inbox/gone.md";

    EXPECT_FALSE(app().openMarkdownFiles({text}));
    EXPECT_TRUE(unmanagedPaths(app().spaceOutline()).isEmpty());
    EXPECT_EQ(currentPath(app()), QString());

    // A skipped text file does not spoil the result: one Markdown file in the list is enough for
    // true, and the suffix counts in upper case too.
    EXPECT_TRUE(app().openMarkdownFiles({text, upper}));
    EXPECT_EQ(unmanagedPaths(app().spaceOutline()), QStringList{upper.toLocalFile()});
    EXPECT_EQ(currentPath(app()), upper.toLocalFile());
    EXPECT_TRUE(alerts.isEmpty());

    // The path is standardized before the test and before the outline sees it.
    const QUrl roundabout = QUrl::fromLocalFile(homePath() + "/inbox/../inbox/./gone.md");
    // A missing file makes the result false but does not stop the rest: c.md, second in the list,
    // still opens and becomes current.
    EXPECT_FALSE(app().openMarkdownFiles({roundabout, other}));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.at(0).first, "Unable to Open Markdown");
    EXPECT_EQ(alerts.at(0).second, "File does not exist at path: " + missing);
    EXPECT_EQ(currentPath(app()), other.toLocalFile());

    const QUrl dotted = QUrl::fromLocalFile(homePath() + "/inbox/../inbox/b.MD");
    EXPECT_TRUE(app().openMarkdownFiles({dotted}));
    EXPECT_EQ(currentPath(app()), upper.toLocalFile());
    // b.MD was opened twice, the second time by a path with "..", yet both spellings lead to a
    // single outline row.
    EXPECT_EQ(unmanagedPaths(app().spaceOutline()).count(upper.toLocalFile()), 1);
}

TEST_F(OpeningFilesTest, FilesHandedInAtLaunchOpenOnceAfterTheLaunchSteps) {
    const QUrl note = writeFile("elsewhere/today.md", "# Today\n");
    launch({note});
    EXPECT_TRUE(app().didFinishLaunching());
    EXPECT_EQ(currentPath(app()), note.toLocalFile());
    // A size of 2 would mean the launch opened the note twice.
    EXPECT_EQ(app().navigationHistory().urls().size(), 1);
}

TEST_F(OpeningFilesTest, BackAndForwardReopenTheItemsThroughTheOutline) {
    launch();
    const QUrl first = writeFile("elsewhere/first.md", "# First\n");
    const QUrl second = writeFile("elsewhere/second.md", "# Second\n");
    app().openMarkdownFiles({first});
    app().openMarkdownFiles({second});
    MainMenu& menu = app().mainMenu();
    // Two files opened in turn leave the window on the newer entry, so there is somewhere to go
    // back to and nothing ahead.
    EXPECT_TRUE(menu.navigateBack->isEnabled());
    EXPECT_FALSE(menu.navigateForward->isEnabled());

    menu.navigateBack->trigger();
    EXPECT_EQ(currentPath(app()), first.toLocalFile());
    EXPECT_EQ(app().navigationHistory().urls().size(), 2) << "the forward entry stays";
    EXPECT_FALSE(menu.navigateBack->isEnabled());
    EXPECT_TRUE(menu.navigateForward->isEnabled());

    menu.navigateForward->trigger();
    EXPECT_EQ(currentPath(app()), second.toLocalFile());
}

// The applications of the desktop's recently used files that list the file,
// with their use counts, as a namespace-aware reader of the list sees them.
QStringList recentUses(const QString& listPath, const QUrl& file) {
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList uses;
    // Stays set from a matching bookmark's start tag to the next bookmark's, so the nested
    // elements read in between belong to that file.
    bool inEntry = false;
    QXmlStreamReader reader(&list);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        // name() is the local name without its prefix, so the empty namespace tells the list's own
        // bookmark elements from extension elements of the same name.
        if (reader.name() == u"bookmark" && reader.namespaceUri().isEmpty()) {
            // Compared as URLs rather than strings, so a space written as %20 in the list still
            // matches the local file.
            inEntry = QUrl(attributes.value("href").toString()) == file;
        } else if (inEntry && reader.name() == u"mime-type") {
            uses.append(attributes.value("type").toString());
        } else if (inEntry && reader.name() == u"application") {
            uses.append(attributes.value("name").toString() + QStringLiteral(" ") +
                        attributes.value("count").toString());
        }
    }
    return uses;
}

// A file opened through File > Open goes on the desktop's list of recently
// used files, which file managers and file dialogs read; opening it again
// counts one more use.
TEST_F(OpeningFilesTest, AnOpenedFileGoesOnTheDesktopsRecentFiles) {
    const QUrl note = writeFile("inbox/Trip plan.md", "# Trip\n");
    const QString list = homePath() + "/.local/share/recently-used.xbel";
    launch();
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    // The second round opens the same file again and must raise the count from 1 to 2 instead of
    // adding another application entry.
    for (const QString& expected : {QStringLiteral("Quillmar 1"), QStringLiteral("Quillmar 2")}) {
        QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = window().findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        }));
        // This is the object name inside Qt's own widget dialog; a native platform dialog would
        // have no such child.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // The person goes to the folder and types the file's name.
        dialog->setDirectory(homePath() + "/inbox");
        QTest::keyClicks(name, "Trip plan.md");
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return currentPath(app()) == note.toLocalFile(); }));
        // In the second round the note is already current, so the wait above passes at once and
        // only the raised count shows that the file was opened again.
        EXPECT_TRUE(waitUntil([&] {
            return recentUses(list, note) == QStringList{"text/markdown", expected};
        })) << recentUses(list, note).join(", ").toStdString();
        // The old dialog must be gone first, or the next round's findChild could return it instead
        // of the new one.
        ASSERT_TRUE(waitUntil([&] { return window().findChild<QFileDialog*>() == nullptr; }));
    }
}

} // namespace
} // namespace quillmar::test
