// Another program writes the files the application shows: a shell, a sync
// tool, a second computer. Whatever it writes, and whatever the user types,
// ends up on disk, in the right order, in the file or in a conflict copy
// beside it, and the caret stays where the user was typing.
#include "ApplicationFixture.h"
#include "ChatCompletionAnswer.h"
#include "KanbanBoardWindowSupport.h"
#include "LoopbackHttpServer.h"
#include "WindowInput.h"
#include "agents/MCPService.h"
#include "app/MainMenu.h"
#include "app/shell/ApplicationActivity.h"
#include "app/shell/OpenAnythingController.h"
#include "app/shell/OpenAnythingItem.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "chat/ChatTableView.h"
#include "chat/ChatViewController.h"
#include "chat/MessageTextView.h"
#include "chat/RowChatCell.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardTextView.h"
#include "kanban/views/KanbanCardView.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileIdentity.h"
#include "platform/text/LayoutManager.h"
#include "secret/SecretContentService.h"
#include "secret/views/SecretContentViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/ItemNames.h"
#include "storage/SystemService.h"
#include "storage/VendorModel.h"
#include "support/BackgroundPoolGate.h"
#include "support/HeldWriter.h"
#include "support/LimitedFileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::test {
namespace {

using json = nlohmann::json;

// Appends text to a file the way a person does from a shell: another
// process, writing in place.
void appendFromShell(const QString& path, const QByteArray& text) {
    QProcess shell;
    shell.start("/bin/sh",
                {"-c", R"(printf '%s' "$1" >> "$2")", "sh", QString::fromUtf8(text), path});
    ASSERT_TRUE(shell.waitForFinished(hangGuardMs));
    ASSERT_EQ(shell.exitCode(), 0);
}

// Runs a shell command as another program does (mv, rm, a sync tool's
// atomic replace); $1, $2, ... are the arguments.
void runFromShell(const QString& script, const QStringList& arguments) {
    QProcess shell;
    shell.start("/bin/sh", QStringList{"-c", script, "sh"} + arguments);
    ASSERT_TRUE(shell.waitForFinished(hangGuardMs));
    ASSERT_EQ(shell.exitCode(), 0);
}

// A sync tool's save: the new text goes to a temporary file beside the note,
// which is then renamed over it.
void replaceFromShell(const QString& path, const QByteArray& text) {
    runFromShell(R"(printf '%s' "$1" > "$2.sync" && mv "$2.sync" "$2")",
                 {QString::fromUtf8(text), path});
}

// The conflict copies of name ("<base> (conflict ...).<extension>") in folder.
QStringList conflictCopies(const QString& folder, const QString& name) {
    const QFileInfo file(name);
    const QRegularExpression pattern(
        "^" + QRegularExpression::escape(file.completeBaseName()) +
        R"( \(conflict \d{4}-\d\d-\d\d \d{6}\)(\.\d+)?)" +
        (file.suffix().isEmpty() ? QString() : "\\." + QRegularExpression::escape(file.suffix())) +
        "$");
    QStringList copies;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (pattern.match(entry).hasMatch()) {
            copies.append(entry);
        }
    }
    return copies;
}

// What the main pane's notice says; empty when none shows.
QString noticeText(MainViewController& pane) {
    return pane.notice() && pane.notice()->isVisible() ? pane.notice()->messageLabel()->text()
                                                       : QString();
}

// An item of the main menu as it shows when its menu opens: validated. The
// window is active again afterwards, with the focus where it was.
QAction* shownMenuItem(MainWindow& window, QAction* item) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        if (menu->actions().contains(item)) {
            menu->popup(QPoint());
            menu->close();
        }
    }
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, hangGuardMs));
    return item;
}

class OutsideChangesWindowTest : public ApplicationFixture {
protected:
    void TearDown() override {
        Global::configuredVendors().removeAll(vendor);
        ApplicationFixture::TearDown();
    }

    void clickInOutline(const std::function<bool(const FileModel&)>& isRow) {
        SpaceOutline& outline = app().spaceOutline();
        QModelIndex row;
        ASSERT_TRUE(waitUntil([&] {
            for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
                if (const auto file = outline.outlineModel()->file(index); file && isRow(*file)) {
                    row = index;
                }
            }
            return row.isValid();
        }));
        outline.scrollTo(row);
        QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    }

    // Launches, opens the note from the sidebar and puts the caret at its end.
    NoteTextView* openNote(const QUrl& url) {
        launch();
        return showNote(url);
    }

    // Opens the note from the sidebar and puts the caret at its end.
    NoteTextView* showNote(const QUrl& url) {
        clickInOutline([&](const FileModel& file) { return file.url() == url; });
        MainViewController& pane = app().mainViewController();
        const QString text = QString::fromUtf8(readFile(url.toLocalFile()));
        if (!waitUntil([&] {
                return pane.shownNote() && pane.shownNote()->fileModel() &&
                       pane.shownNote()->textView()->string() == text;
            })) {
            return nullptr;
        }
        NoteTextView* view = pane.shownNote()->textView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, 40));
        view->setFocus();
        view->setSelectedRange(Range(view->string().size(), 0));
        return view;
    }

    // Launches and opens a chat file whose vendor answers "Seen." to every
    // question, at once unless answers are held; the chat once its file has
    // been read.
    ChatViewController* openChat(const QString& name) {
        server = std::make_unique<LoopbackHttpServer>([this](const auto& exchange) {
            if (!holdsAnswers) {
                answerSeen(*exchange);
            }
        });
        vendor->id = QStringLiteral("outside_test");
        vendor->name = QStringLiteral("Outside Test");
        vendor->host = QString::fromLatin1(server->baseUrl());
        vendor->subPath = QStringLiteral("/v1");
        Global::configuredVendors().append(vendor);
        auto record = ChatModel::make();
        record->vendor = vendor->id;
        record->model = QStringLiteral("gpt-test");
        chatUrl = writeFile("Documents/Quillmar/" + name,
                            QByteArray::fromStdString(record->record().dump()));
        launch();
        clickInOutline([&](const FileModel& file) { return file.url() == chatUrl; });
        ChatViewController* chat = nullptr;
        waitUntil([&] {
            chat = dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
            return chat != nullptr && !chat->isLoading();
        });
        return chat;
    }

    // openChat(), then asks "First" from the input and waits for the answer on
    // disk; none when that fails.
    ChatViewController* openChatAnsweredOnce(const QString& name) {
        ChatViewController* chat = openChat(name);
        if (!chat) {
            return nullptr;
        }
        QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
        QTest::keyClicks(chat->inputTextView(), "First");
        sendAndWaitForAnswer(*chat, 2);
        return testing::Test::HasFatalFailure() ? nullptr : chat;
    }

    static void answerSeen(LoopbackHttpServer::Exchange& exchange) {
        exchange.sendHead(200, {{"Content-Type", "text/event-stream"}});
        const json chunk{
            {"id", "c"},
            {"object", "chat.completion.chunk"},
            {"created", 1},
            {"model", "gpt-test"},
            {"choices", json::array({{{"index", 0}, {"delta", {{"content", "Seen."}}}}})}};
        exchange.sendBody("data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n");
        exchange.sendBody("data: [DONE]\n\n");
        exchange.close();
    }

    // Sends what the chat's input holds and waits for the answer on disk.
    void sendAndWaitForAnswer(ChatViewController& chat, qsizetype messagesOnDisk) {
        QTest::keyClick(chat.inputTextView(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            const auto& messages = chat.chatModel()->messages;
            return !messages.isEmpty() && !messages.last()->loading &&
                   chatOnDisk().size() == messagesOnDisk;
        }));
    }

    // The contents of the messages of the chat file, in order.
    QStringList chatOnDisk() const { return chatMessages(readFile(chatUrl.toLocalFile())); }
    static QStringList chatMessages(const QByteArray& bytes) {
        const auto chat = ChatModelCodec::decode(QByteArrayView(bytes));
        return chat ? contentsOf((*chat)->messages) : QStringList();
    }
    static QStringList contentsOf(const QList<MessagePointer>& messages) {
        QStringList contents;
        for (const auto& message : messages) {
            contents.append(message->content);
        }
        return contents;
    }

    // The text of a row of the chat as the window shows it, once scrolled
    // into view.
    static QString shownRow(ChatViewController& chat, int row) {
        ChatTableView& table = *chat.chatTableView();
        table.scrollRowToVisible(row);
        if (!waitUntil([&] { return table.cellAt(row) != nullptr; })) {
            return QString();
        }
        return table.cellAt(row)->textView()->string();
    }

    // Once the saves have settled: the conflict copy of the chat file name
    // made since the copies before, which holds kept and which the pane
    // tells of; none when nothing was to be kept.
    void expectNewConflictCopy(const QString& name, const QStringList& before,
                               const std::optional<QByteArray>& kept) {
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
        QStringList copies = conflictCopies(notesFolder(), name);
        for (const QString& earlier : before) {
            copies.removeOne(earlier);
        }
        if (!kept) {
            EXPECT_TRUE(copies.isEmpty());
            return;
        }
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(notesFolder() + "/" + copies[0]), *kept);
        EXPECT_TRUE(
            waitUntil([&] { return noticeText(app().mainViewController()).contains(copies[0]); }));
    }

    // The chat file as another device writes it: one more message at its end.
    void appendMessageElsewhere(const QString& content) {
        changeChatElsewhere([&](ChatModel& chat) {
            chat.messages.append(MessageModel::make("user", content, "text", "", true));
        });
    }

    // The chat file with a change another device made to it, written in place.
    void changeChatElsewhere(const std::function<void(ChatModel&)>& change) {
        auto chat = ChatModelCodec::decode(QByteArrayView(readFile(chatUrl.toLocalFile())));
        ASSERT_TRUE(chat);
        change(**chat);
        writeChatFile(QByteArray::fromStdString((*chat)->record().dump()));
    }
    // The chat file as another program writes it, in place.
    void writeChatFile(const QByteArray& bytes) {
        QFile file(chatUrl.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::shared_ptr<VendorModel> vendor = std::make_shared<VendorModel>();
    std::unique_ptr<LoopbackHttpServer> server;
    // The vendor leaves each request open for the test to answer.
    bool holdsAnswers = false;
    QUrl chatUrl;
};

// The caret jumped to the start of the note after another program appended to
// it, so that what the user typed next landed before the title.
TEST_F(OutsideChangesWindowTest, TypingGoesOnWhereItWasAfterAnotherProgramChangesTheNote) {
    const QByteArray lines = "Warm the sauce.\n";
    const QUrl note =
        writeFile("Documents/Quillmar/Shakshuka.md", "# Shakshuka\n" + lines + "Eggs");
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    QTest::keyClicks(text, " and tomatoes");
    ASSERT_TRUE(waitUntil([&] { return readFile(path).endsWith("Eggs and tomatoes"); }));

    appendFromShell(path, "\nBread\n");
    ASSERT_TRUE(waitUntil([&] { return text->string().endsWith("Eggs and tomatoes\nBread\n"); }));
    QTest::keyClicks(text, "!");
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(path) == "# Shakshuka\n" + lines + "Eggs and tomatoes!\nBread\n"; }));

    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Shakshuka.md").isEmpty());
    EXPECT_EQ(noticeText(app().mainViewController()), QString());
}

// A sync tool brings a line written on another computer above the part on
// screen: the text there stays on screen, and the caret in it.
TEST_F(OutsideChangesWindowTest, TheTextOnScreenStaysThereWhenALineArrivesAboveIt) {
    QByteArray lines;
    for (int line = 0; line < 300; ++line) {
        lines += "Step " + QByteArray::number(line) + "\n";
    }
    const QUrl note = writeFile("Documents/Quillmar/Steps.md", lines);
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    const qsizetype step100 = text->string().indexOf("Step 100\n");
    text->setSelectedRange(Range(text->string().indexOf("Step 105\n") + 4, 0));
    // Laid out whole, as a note is once it has been open a moment.
    text->layoutManager()->ensureLayoutForCharacterRange(Range(0, text->string().size()));
    text->scrollToPoint(text->layoutManager()
                            ->boundingRectForGlyphRange(Range(step100, 0), text->textContainer())
                            .topLeft() +
                        text->textContainerOrigin());
    const auto topCharacter = [&] {
        return text->characterIndexForInsertionAtPoint(text->documentVisibleRect().topLeft());
    };
    const std::int64_t top = topCharacter();
    ASSERT_EQ(top, step100);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("From the phone\n" + lines);
    file.close();
    ASSERT_TRUE(waitUntil([&] { return text->string().startsWith("From the phone\n"); }));
    EXPECT_EQ(topCharacter(), top + 15);
    QTest::keyClicks(text, "*");
    EXPECT_TRUE(text->string().contains("Step* 105\n"));
}

// A sync tool replaced the note with a version that has a line more at the
// top and one more at the bottom: the caret went to the end of the note, and
// what the user typed next landed after the new bottom line.
TEST_F(OutsideChangesWindowTest, TypingGoesOnWhereItWasWhenLinesArriveAboveAndBelow) {
    const QUrl note = writeFile("Documents/Quillmar/Plans.md", "# Plans\nP1\nP2\nLater\n");
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    clickText(text, text->string().indexOf("P2") + 2);
    ASSERT_EQ(text->selectedRange(), Range(13, 0));

    replaceFromShell(path, "From the phone\n# Plans\nP1\nP2\nLater\nAlso from the phone\n");
    ASSERT_TRUE(waitUntil([&] { return text->string().startsWith("From the phone"); }));
    EXPECT_EQ(text->selectedRange(), Range(28, 0));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "P3");
    const QByteArray expected = "From the phone\n# Plans\nP1\nP2\nP3\nLater\nAlso from the phone\n";
    EXPECT_EQ(text->string(), QString::fromUtf8(expected));
    EXPECT_TRUE(waitUntil([&] { return readFile(path) == expected; }));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Plans.md").isEmpty());
}

// A sync tool rewrote every line of a long note, too many to compare line by
// line: the caret in the middle of the note went to its end, and what the
// user typed next landed there. It stays at its line number and column.
TEST_F(OutsideChangesWindowTest, TypingGoesOnAtTheSameLineWhenThousandsOfLinesChange) {
    QByteArray lines;
    QByteArray rewritten;
    for (int line = 0; line < 3000; ++line) {
        lines += "Step " + QByteArray::number(line) + "\n";
        rewritten += "STEP " + QByteArray::number(line) + " done\n";
    }
    const QUrl note = writeFile("Documents/Quillmar/Steps.md", lines);
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    text->setSelectedRange(Range(text->string().indexOf("Step 1500\n") + 4, 0));

    replaceFromShell(path, rewritten);
    ASSERT_TRUE(waitUntil([&] { return text->string() == QString::fromUtf8(rewritten); }));
    QTest::keyClicks(text, "*");
    EXPECT_TRUE(waitUntil([&] { return readFile(path).contains("\nSTEP* 1500 done\n"); }));
}

// After a reload the undo history was empty, yet Edit > Undo stayed enabled
// and did nothing. The outside change is now one step of the history: undo
// takes it back, then the user's own typing before it.
TEST_F(OutsideChangesWindowTest, UndoTakesBackAnOutsideChangeAndThenTheTypingBeforeIt) {
    const QUrl note = writeFile("Documents/Quillmar/Groceries.md", "Milk\n");
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    MainMenu& menu = app().mainMenu();
    EXPECT_FALSE(shownMenuItem(window(), menu.undo)->isEnabled());
    QTest::keyClicks(text, "Eggs");
    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "Milk\nEggs"; }));

    const QString outside = "Bread\nMilk\nEggs\nJam\n";
    replaceFromShell(path, outside.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return text->string() == outside; }));
    EXPECT_EQ(text->selectedRange(), Range(15, 0));
    ASSERT_TRUE(shownMenuItem(window(), menu.undo)->isEnabled());
    menu.undo->trigger();
    EXPECT_EQ(text->string(), "Milk\nEggs");
    EXPECT_EQ(text->selectedRange(), Range(9, 0));
    menu.undo->trigger();
    EXPECT_EQ(text->string(), "Milk\n");
    EXPECT_FALSE(shownMenuItem(window(), menu.undo)->isEnabled());
    ASSERT_TRUE(shownMenuItem(window(), menu.redo)->isEnabled());
    menu.redo->trigger();
    menu.redo->trigger();
    EXPECT_EQ(text->string(), outside);
    EXPECT_EQ(text->selectedRange(), Range(15, 0));
    EXPECT_FALSE(shownMenuItem(window(), menu.redo)->isEnabled());
    // What the undo and redo left is saved over the version it came from.
    QTest::keyClicks(text, " and tea");
    EXPECT_TRUE(waitUntil([&] { return readFile(path) == "Bread\nMilk\nEggs and tea\nJam\n"; }));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Groceries.md").isEmpty());
}

// Another program moved the open note into another folder: the next save
// re-created it at its old path, so that there were two. The pane and the
// sidebar follow it, and its unsaved edits are saved where it went.
TEST_F(OutsideChangesWindowTest, ANoteMovedByAnotherProgramIsFollowedAndSavedWhereItWent) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "# Plan\nfirst");
    writeFile("Documents/Quillmar/Archive/Old.md", "# Old\n");
    const QString path = note.toLocalFile();
    const QString moved = notesFolder() + "/Archive/Plan.md";
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    SpaceOutline& outline = app().spaceOutline();
    outline.expand(shownOutlineRow(outline, notesFolder() + "/Archive"));
    QTest::keyClicks(text, " step");
    runFromShell(R"(mv "$1" "$2")", {path, moved});

    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.fileModel() && pane.fileModel()->url() == QUrl::fromLocalFile(moved); }));
    EXPECT_TRUE(waitUntil([&] {
        const auto selected = outline.selectionSnapshot();
        return selected.size() == 1 &&
               selected.begin()->path == standardizedPath(QUrl::fromLocalFile(moved));
    }));
    ASSERT_TRUE(waitUntil([&] { return readFile(moved) == "# Plan\nfirst step"; }));
    QTest::keyClicks(text, "s");
    ASSERT_TRUE(waitUntil([&] { return readFile(moved) == "# Plan\nfirst steps"; }));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(noticeText(pane), QString());
}

// Another program deleted the open note, or moved it out of the notes: the
// next save brought it back at its old path without a word. The text stays,
// a notice says what happened, and nothing is written until the user
// chooses Save Again; then the note is written where it was and saves go on.
TEST_F(OutsideChangesWindowTest, ANoteDeletedOrMovedAwayKeepsItsTextAndIsWrittenOnlyWhenAsked) {
    const QString elsewhere = homePath() + "/Elsewhere.md";
    const struct {
        const char* name;
        const char* script;
    } rows[] = {{"deleted", R"(rm "$1")"}, {"moved out of the notes", R"(mv "$1" "$2")"}};
    QList<QUrl> notes;
    for (const auto& row : rows) {
        notes.append(writeFile(QStringLiteral("Documents/Quillmar/%1.md").arg(row.name),
                               QByteArray("# ") + row.name));
    }
    launch();
    MainViewController& pane = app().mainViewController();
    for (qsizetype index = 0; index < notes.size(); ++index) {
        const char* name = rows[index].name;
        const QString path = notes[index].toLocalFile();
        const QString original = QStringLiteral("# ") + name;
        clickInOutline([&](const FileModel& file) { return file.url() == notes[index]; });
        ASSERT_TRUE(waitUntil([&] {
            return pane.shownNote() && pane.shownNote()->fileModel() &&
                   pane.shownNote()->fileModel()->url() == notes[index] &&
                   pane.shownNote()->textView()->string() == original;
        })) << name;
        NoteViewController* shown = pane.shownNote();
        NoteTextView* text = shown->textView();
        clickText(text, original.size());
        QTest::keyClicks(text, " draft");
        runFromShell(rows[index].script, {path, elsewhere});

        ASSERT_TRUE(waitUntil([&] { return noticeText(pane).contains(QString(name) + ".md"); }))
            << name;
        QTest::keyClicks(text, "!");
        ASSERT_TRUE(waitUntil([&] { return !shown->hasPendingSave(); })) << name;
        EXPECT_FALSE(QFileInfo::exists(path)) << name;
        EXPECT_EQ(text->string(), original + " draft!") << name;

        auto* saveAgain = pane.notice()->findChild<QPushButton*>();
        ASSERT_TRUE(saveAgain) << name;
        QTest::mouseClick(saveAgain, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return readFile(path) == (original + " draft!").toUtf8(); }))
            << name;
        EXPECT_EQ(noticeText(pane), QString()) << name;
        QTest::keyClicks(text, "?");
        EXPECT_TRUE(waitUntil([&] { return readFile(path) == (original + " draft!?").toUtf8(); }))
            << name;
    }
    EXPECT_EQ(readFile(elsewhere), "# moved out of the notes");

    // Quitting with edits that wait for that choice writes them where the
    // note was: no typed word is lost.
    const QString path = notes.last().toLocalFile();
    NoteViewController* shown = pane.shownNote();
    runFromShell(R"(rm "$1")", {path});
    ASSERT_TRUE(waitUntil([&] { return !noticeText(pane).isEmpty(); }));
    QTest::keyClicks(shown->textView(), " last");
    ASSERT_TRUE(waitUntil([&] { return !shown->hasPendingSave(); }));
    ASSERT_FALSE(QFileInfo::exists(path));
    quit();
    EXPECT_EQ(readFile(path), "# moved out of the notes draft!? last");
}

// ext4 gives the inode number of a deleted note to the next new file. The
// pane followed the deleted note to a packing list that took the number,
// wrote the note's text over it and kept the list as a conflict copy; a
// ".txt" that took it got the pane bound to it and a failed save. A file with
// other bytes is no note that moved: the note counts as deleted, keeps its
// text and typing, and says so.
TEST_F(OutsideChangesWindowTest, ADeletedNoteIsNotFollowedToANewFileThatTookItsInode) {
    const struct {
        const char* note;
        const char* newFile;
    } rows[] = {{"Plan.md", "Packing.md"}, {"Budget.md", "Packing.txt"}};
    for (const auto& row : rows) {
        writeFile(QStringLiteral("Documents/Quillmar/") + row.note, "# Notes\n");
    }
    ASSERT_TRUE(QDir().mkpath(notesFolder() + "/Trips"));
    launch();
    MainViewController& pane = app().mainViewController();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.newFile);
        const QString path = notesFolder() + "/" + row.note;
        const QUrl url = QUrl::fromLocalFile(path);
        clickInOutline([&](const FileModel& file) { return file.url() == url; });
        ASSERT_TRUE(waitUntil([&] {
            return pane.shownNote() && pane.shownNote()->fileModel() &&
                   pane.shownNote()->fileModel()->url() == url &&
                   pane.shownNote()->textView()->string() == "# Notes\n";
        }));
        NoteTextView* text = pane.shownNote()->textView();
        clickText(text, text->string().size());
        QTest::keyClicks(text, "unsaved");

        // Before the window hears of the deletion, new files are made until
        // one takes the note's number; the ones that do not stay as they are.
        struct stat note {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &note), 0);
        ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        const QString newFile = notesFolder() + "/Trips/" + row.newFile;
        const QByteArray packing = "- boots\n- map\n";
        bool tookTheNumber = false;
        for (int attempt = 0; attempt < 64 && !tookTheNumber; ++attempt) {
            QFile file(newFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            file.write(packing);
            file.close();
            struct stat made {};
            ASSERT_EQ(::stat(QFile::encodeName(newFile).constData(), &made), 0);
            tookTheNumber = made.st_ino == note.st_ino && made.st_dev == note.st_dev;
            if (!tookTheNumber) {
                ASSERT_TRUE(QFile::rename(
                    newFile,
                    QString("%1/Trips/Filler %2 %3").arg(notesFolder(), row.newFile).arg(attempt)));
            }
        }
        if (!tookTheNumber) {
            GTEST_SKIP() << "the file system gave the deleted note's inode number to none of 64 "
                            "new files";
        }

        ASSERT_TRUE(waitUntil(
            [&] { return !noticeText(pane).isEmpty() || pane.fileModel()->url() != url; }));
        EXPECT_EQ(pane.fileModel()->url(), url);
        EXPECT_TRUE(noticeText(pane).contains(QString(row.note) + "” was deleted or moved away"))
            << noticeText(pane).toStdString();
        EXPECT_EQ(text->string(), "# Notes\nunsaved");
        ASSERT_TRUE(waitUntil([&] { return !pane.shownNote()->hasPendingSave(); }));
        EXPECT_EQ(readFile(newFile), packing);
        EXPECT_TRUE(conflictCopies(notesFolder() + "/Trips", row.newFile).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).second.toStdString();
    }
}

// The notice of a deleted note said "nothing is saved until you save it
// again", yet leaving the note with typing in it wrote it back; and leaving
// it with nothing typed wrote it back too, undoing the deletion. It tells
// what happens now: with nothing unsaved, leaving closes it and writes
// nothing; from the first key on, the text goes back to its old place when
// the note is left or the application quits, unless the person discards it;
// and so it is.
TEST_F(OutsideChangesWindowTest, ADeletedNoteGoesBackWhenLeftOnlyWithTypingInIt) {
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl budget = writeFile("Documents/Quillmar/Budget.md", "# Budget\n");
    const QUrl other = writeFile("Documents/Quillmar/Other.md", "# Other\n");
    const QUrl trip = writeFile("Documents/Quillmar/Trips/Trip.md", "# Trip\n");
    launch();
    MainViewController& pane = app().mainViewController();
    const auto open = [&](const QUrl& url, const QString& text) {
        clickInOutline([&](const FileModel& file) { return file.url() == url; });
        return waitUntil([&] {
            return pane.shownNote() && pane.shownNote()->fileModel() &&
                   pane.shownNote()->fileModel()->url() == url &&
                   pane.shownNote()->textView()->string() == text;
        });
    };
    const auto deleteAndWaitForNotice = [&](const QUrl& url) {
        runFromShell(R"(rm "$1")", {url.toLocalFile()});
        return waitUntil([&] { return !noticeText(pane).isEmpty(); });
    };

    // Left with nothing typed: the deletion stands, as said.
    ASSERT_TRUE(open(plan, "# Plan\n"));
    ASSERT_TRUE(deleteAndWaitForNotice(plan));
    EXPECT_EQ(noticeText(pane),
              "“Plan.md” was deleted or moved away by another program. Its text is still here; "
              "as nothing of it is unsaved, leaving the note closes it without writing it back.");
    ASSERT_TRUE(open(other, "# Other\n"));
    EXPECT_FALSE(QFileInfo::exists(plan.toLocalFile()));

    // Typed into: back where it was when left, as the notice says from the
    // first key on.
    ASSERT_TRUE(open(budget, "# Budget\n"));
    ASSERT_TRUE(deleteAndWaitForNotice(budget));
    NoteTextView* typedInto = pane.shownNote()->textView();
    clickText(typedInto, typedInto->string().size());
    QTest::keyClicks(typedInto, "kept");
    EXPECT_EQ(noticeText(pane),
              "“Budget.md” was deleted or moved away by another program. Its text is still here "
              "and will be written back to its old place when you leave the note or quit, unless "
              "you discard it.");
    ASSERT_TRUE(open(other, "# Other\n"));
    EXPECT_EQ(readFile(budget), "# Budget\nkept");

    // Its folder gone too, it cannot go back: it stays, with its typing and
    // the choice to discard it, which closes it, and nothing is written, not
    // even at the quit.
    SpaceOutline& outline = app().spaceOutline();
    ASSERT_TRUE(
        waitUntil([&] { return shownOutlineRow(outline, notesFolder() + "/Trips").isValid(); }));
    outline.expand(shownOutlineRow(outline, notesFolder() + "/Trips"));
    ASSERT_TRUE(open(trip, "# Trip\n"));
    NoteTextView* text = pane.shownNote()->textView();
    clickText(text, text->string().size());
    QTest::keyClicks(text, "typed");
    runFromShell(R"(rm -r "$1")", {notesFolder() + "/Trips"});
    ASSERT_TRUE(waitUntil([&] { return noticeText(pane).contains("Trip.md"); }));
    clickInOutline([&](const FileModel& file) { return file.url() == other; });
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(pane.fileModel()->url(), trip);
    EXPECT_EQ(text->string(), "# Trip\ntyped");
    ASSERT_TRUE(waitUntil([&] { return noticeText(pane).contains("Trip.md"); }));
    QPushButton* discard = nullptr;
    for (QPushButton* button : pane.notice()->findChildren<QPushButton*>()) {
        if (button->text() == "Discard") {
            discard = button;
        }
    }
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pane.fileModel() && pane.shownNote(); }));
    EXPECT_TRUE(pane.shownNote()->isDraft());
    EXPECT_EQ(noticeText(pane), QString());
    quit();
    EXPECT_FALSE(QFileInfo::exists(trip.toLocalFile()));
    EXPECT_TRUE(quitQuestions.isEmpty());
    EXPECT_EQ(alerts.size(), 1);
}

// A quit while a note that another program deleted was open: the next start
// showed "Unable to load this file." with Retry. The start opens the last
// item that exists, and leaves the recent items as they were.
TEST_F(OutsideChangesWindowTest, AfterAQuitOnADeletedNoteTheNextStartOpensTheLastNoteThatExists) {
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl budget = writeFile("Documents/Quillmar/Budget.md", "# Budget\n");
    ASSERT_TRUE(openNote(plan));
    clickInOutline([&](const FileModel& file) { return file.url() == budget; });
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->textView()->string() == "# Budget\n";
    }));
    runFromShell(R"(rm "$1")", {budget.toLocalFile()});
    ASSERT_TRUE(waitUntil([&] { return noticeText(pane).contains("deleted or moved away"); }));

    relaunch();
    MainViewController& next = app().mainViewController();
    ASSERT_TRUE(
        waitUntil([&] { return next.retryView() || (next.shownNote() && next.fileModel()); }));
    EXPECT_EQ(defaults()->stringForKey("recent_item"), budget.toLocalFile());
    EXPECT_EQ(defaults()->stringArrayForKey("recently_opened_items"),
              (QStringList{budget.toLocalFile(), plan.toLocalFile()}));
    ASSERT_EQ(next.retryView(), nullptr);
    EXPECT_EQ(next.fileModel()->url(), plan);
    EXPECT_TRUE(waitUntil([&] { return next.shownNote()->textView()->string() == "# Plan\n"; }));
}

// Each start dropped the recent items whose files were missing and put the
// newest one left in "recent_item": a note on a drive mounted after the start
// lost its place in both for good. Missing at one start, it gives way there
// and stays listed; back at the next, it is reopened and shown again.
TEST_F(OutsideChangesWindowTest, ARecentNoteAwayAtOneStartIsReopenedAndListedOnceItIsBack) {
    const QUrl plan = writeFile("Documents/Quillmar/Plan.md", "# Plan\n");
    const QUrl trip = writeFile("Stick/Trip.md", "# Trip\n");
    ASSERT_TRUE(openNote(plan));
    app().openMarkdownFiles({trip});
    const QStringList recents{trip.toLocalFile(), plan.toLocalFile()};
    ASSERT_TRUE(waitUntil(
        [&] { return defaults()->stringArrayForKey("recently_opened_items") == recents; }));
    // What the start opens, and the recent items the quick-open panel lists.
    const auto startShows = [&](const QUrl& note, const QStringList& listed) {
        MainViewController& pane = app().mainViewController();
        const QByteArray text = readFile(note);
        ASSERT_TRUE(waitUntil([&] {
            return pane.fileModel() && pane.fileModel()->url() == note && pane.shownNote() &&
                   pane.shownNote()->textView()->string() == text;
        }));
        app().mainMenu().openAnything->trigger();
        QStringList names;
        for (const OpenAnythingItem& row : app().openAnythingController().source()) {
            names.append(row.name);
        }
        EXPECT_EQ(names, listed);
        EXPECT_EQ(defaults()->stringForKey("recent_item"), trip.toLocalFile());
        EXPECT_EQ(defaults()->stringArrayForKey("recently_opened_items"), recents);
    };

    quit();
    runFromShell(R"(mv "$1" "$1 away")", {homePath() + "/Stick"});
    relaunch();
    startShows(plan, {"Plan"});

    quit();
    runFromShell(R"(mv "$1 away" "$1")", {homePath() + "/Stick"});
    relaunch();
    startShows(trip, {"Trip", "Plan"});
}

// An outside change made while the note had unsaved edits was overwritten
// without a word at the next save.
TEST_F(OutsideChangesWindowTest, AnOutsideChangeUnderUnsavedEditsIsKeptAsAConflictCopy) {
    const QUrl note = writeFile("Documents/Quillmar/Plan.md", "# Plan\nfirst");
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    QTest::keyClicks(text, " word");
    appendFromShell(path, "\noutside line\n");

    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Plan\nfirst word"; }));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    const QStringList copies = conflictCopies(notesFolder(), "Plan.md");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(notesFolder() + "/" + copies[0]), "# Plan\nfirst\noutside line\n");
    EXPECT_EQ(text->string(), "# Plan\nfirst word");
    EXPECT_EQ(text->selectedRange(), Range(17, 0));
    MainViewController& pane = app().mainViewController();
    EXPECT_TRUE(waitUntil([&] { return noticeText(pane).contains(copies[0]); }))
        << noticeText(pane).toStdString();

    // The copy is the user's to look at: it shows in the sidebar.
    SpaceOutline& outline = app().spaceOutline();
    EXPECT_TRUE(waitUntil([&] {
        for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
            if (const auto file = outline.outlineModel()->file(index);
                file && file->url().fileName() == copies[0]) {
                return true;
            }
        }
        return false;
    }));
    // Typing goes on in the note, which saves without a second copy.
    QTest::keyClicks(text, "s");
    ASSERT_TRUE(waitUntil([&] { return readFile(path) == "# Plan\nfirst words"; }));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_EQ(conflictCopies(notesFolder(), "Plan.md").size(), 1);
}

TEST_F(OutsideChangesWindowTest, AChatTakesInAMessageWrittenElsewhereAndKeepsWhatIsBeingTyped) {
    ChatViewController* chat = openChatAnsweredOnce("Questions.llm");
    ASSERT_TRUE(chat);
    ChatInputTextView* input = chat->inputTextView();

    QTest::keyClicks(input, "Sec");
    appendMessageElsewhere("From the phone");
    ASSERT_TRUE(waitUntil([&] { return chat->chatModel()->messages.size() == 3; }));
    EXPECT_EQ(chat->chatModel()->messages.last()->content, "From the phone");
    EXPECT_EQ(input->string(), "Sec");
    EXPECT_EQ(input->selectedRange(), Range(3, 0));
    QTest::keyClicks(input, "ond");
    sendAndWaitForAnswer(*chat, 5);
    EXPECT_EQ(chatOnDisk(), (QStringList{"First", "Seen.", "From the phone", "Second", "Seen."}));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Questions.llm").isEmpty());

    // Written elsewhere while this chat was about to save: that version is
    // kept beside the chat.
    appendMessageElsewhere("Also from the phone");
    QTest::keyClicks(input, "Third");
    sendAndWaitForAnswer(*chat, 7);
    EXPECT_EQ(chatOnDisk(), (QStringList{"First", "Seen.", "From the phone", "Second", "Seen.",
                                         "Third", "Seen."}));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    const QStringList copies = conflictCopies(notesFolder(), "Questions.llm");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(chatMessages(readFile(notesFolder() + "/" + copies[0])).last(),
              "Also from the phone");
    EXPECT_TRUE(
        waitUntil([&] { return noticeText(app().mainViewController()).contains(copies[0]); }));
}

// A question asked while the chat file was being read again, after another
// program changed it, was thrown away when the read came back: its row, its
// request and, with them, its answer. The question wins: it is sent and
// saved. What the other program only added is taken in before it; any other
// version of that program, even one cut short, is kept beside the chat as a
// conflict copy.
TEST_F(OutsideChangesWindowTest, AQuestionAskedWhileTheChatIsReadAgainIsSentAndSavedWithTheOther) {
    ChatViewController* chat = openChatAnsweredOnce("Talk.llm");
    ASSERT_TRUE(chat);
    ChatInputTextView* input = chat->inputTextView();
    holdsAnswers = true;

    const struct {
        const char* name;
        std::function<void()> writeElsewhere;
        QString question;
        // The chat once the question is answered, on screen and on disk.
        QStringList answered;
        bool keepsConflictCopy;
    } steps[] = {
        {"added elsewhere",
         [&] {
             changeChatElsewhere([](ChatModel& chat) {
                 chat.messages.append(
                     MessageModel::make("user", "From the phone", "text", "", true));
                 chat.messages.append(
                     MessageModel::make("system", "Phone answer", "text", "", true));
             });
         },
         "Asked meanwhile",
         {"First", "Seen.", "From the phone", "Phone answer", "Asked meanwhile", "Seen."},
         false},
        {"changed elsewhere",
         [&] {
             changeChatElsewhere([](ChatModel& chat) {
                 chat.messages[0]->content = "First, edited on the laptop";
                 chat.messages.append(
                     MessageModel::make("user", "From the laptop", "text", "", true));
             });
         },
         "Asked again",
         {"First", "Seen.", "From the phone", "Phone answer", "Asked meanwhile", "Seen.",
          "Asked again", "Seen."},
         true},
        {"cut short elsewhere",
         [&] {
             const QByteArray whole = readFile(chatUrl.toLocalFile());
             writeChatFile(whole.first(whole.size() / 2));
         },
         "Asked once more",
         {"First", "Seen.", "From the phone", "Phone answer", "Asked meanwhile", "Seen.",
          "Asked again", "Seen.", "Asked once more", "Seen."},
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The last answer's save has ended.
        ASSERT_TRUE(waitUntil([&] { return !chat->isWritingFile(); }));
        const QStringList copiesBefore = conflictCopies(notesFolder(), "Talk.llm");
        // The read of the changed file waits in the background pool, held
        // until the question is in.
        std::optional<BackgroundPoolGate> gate;
        gate.emplace(*dispatch::backgroundPool());
        step.writeElsewhere();
        const QByteArray elsewhere = readFile(chatUrl.toLocalFile());
        app().mainViewController().refreshContentFromDisk();
        ASSERT_TRUE(chat->isReloading());
        QTest::keyClicks(input, step.question);
        QTest::keyClick(input, Qt::Key_Return);
        ASSERT_TRUE(chat->chatModel()->messages.last()->loading);
        gate.reset();

        ASSERT_TRUE(waitUntil([&] { return !chat->isReloading(); }));
        // The question's row stays, its answer streaming in.
        const auto& messages = chat->chatModel()->messages;
        ASSERT_TRUE(messages.last()->loading);
        QStringList shown;
        for (const MessagePointer& message : messages.first(messages.size() - 1)) {
            shown.append(message->content);
        }
        EXPECT_EQ(shown, step.answered.first(step.answered.size() - 1));
        EXPECT_EQ(chat->chatTableView()->numberOfRows(), messages.size());
        // The vendor has the question.
        ASSERT_TRUE(waitUntil([&] { return server->openExchanges().size() == 1; }));
        const auto exchange = server->openExchanges().front();
        const json request = json::parse(exchange->request().body.toStdString());
        EXPECT_TRUE(QString::fromStdString(request.at("messages").back().at("content").dump())
                        .contains(step.question));
        answerSeen(*exchange);

        ASSERT_TRUE(waitUntil([&] { return chatOnDisk() == step.answered; }))
            << chatOnDisk().join(", ").toStdString();
        EXPECT_TRUE(input->isEditable());
        expectNewConflictCopy("Talk.llm", copiesBefore,
                              step.keepsConflictCopy ? std::optional(elsewhere) : std::nullopt);
    }
}

// Files attached but not yet sent were dropped when another program's change
// to the chat file was read, at once or on coming back to the window: the
// chat came back as the file held it, without their rows. Attaching is the
// person's change: the rows stay after whatever the file holds, attached
// before the other version was read or while it was, and nothing is written
// for them; they go out with the next question and are saved with it.
TEST_F(OutsideChangesWindowTest, FilesAttachedButNotYetSentStayWhenTheChatIsReadAgain) {
    ChatViewController* chat = openChatAnsweredOnce("Attach.llm");
    ASSERT_TRUE(chat);
    const auto attachment = [&](const QString& name) {
        return writeFile("Attach/" + name, "content of " + name.toUtf8()).toLocalFile();
    };
    const QString plan = attachment("plan.txt");
    const QString budget = attachment("budget.txt");
    const QString dates = attachment("dates.txt");
    const auto readAgain = [&] { app().mainViewController().refreshContentFromDisk(); };
    const auto comeBackToTheWindow = [&] {
        app().activity().setActive(false);
        app().activity().setActive(true);
    };

    const struct {
        const char* name;
        QString attached;
        // Attached while the read of the other version is held, rather
        // than before that version is written.
        bool whileRead;
        std::function<void()> writeElsewhere;
        std::function<void()> reload;
        QStringList shown;
    } steps[] = {
        {"added elsewhere",
         plan,
         false,
         [&] { appendMessageElsewhere("From the phone"); },
         readAgain,
         {"First", "Seen.", "From the phone", plan}},
        {"changed elsewhere, seen on coming back",
         budget,
         false,
         [&] {
             changeChatElsewhere([](ChatModel& chat) {
                 chat.messages[0]->content = "First, edited on the laptop";
             });
         },
         comeBackToTheWindow,
         {"First, edited on the laptop", "Seen.", "From the phone", plan, budget}},
        {"attached while read",
         dates,
         true,
         [&] { appendMessageElsewhere("From the tablet"); },
         readAgain,
         {"First, edited on the laptop", "Seen.", "From the phone", "From the tablet", plan, budget,
          dates}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::optional<BackgroundPoolGate> gate;
        if (step.whileRead) {
            gate.emplace(*dispatch::backgroundPool());
        } else {
            ASSERT_NO_FATAL_FAILURE(attachThroughPicker(*chat, {step.attached}));
        }
        step.writeElsewhere();
        const QByteArray elsewhere = readFile(chatUrl.toLocalFile());
        step.reload();
        if (step.whileRead) {
            ASSERT_TRUE(chat->isReloading());
            ASSERT_NO_FATAL_FAILURE(attachThroughPicker(*chat, {step.attached}));
            gate.reset();
        }

        ASSERT_TRUE(waitUntil([&] {
            return !chat->isReloading() && contentsOf(chat->chatModel()->messages) == step.shown;
        })) << contentsOf(chat->chatModel()->messages).join(", ").toStdString();
        EXPECT_EQ(chat->chatTableView()->numberOfRows(), step.shown.size());
        for (int row = int(step.shown.indexOf(plan)); row < step.shown.size(); ++row) {
            EXPECT_EQ(shownRow(*chat, row), step.shown[row]);
        }
        EXPECT_TRUE(chat->inputTextView()->isEditable());
        EXPECT_EQ(readFile(chatUrl.toLocalFile()), elsewhere);
    }

    QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(chat->inputTextView(), "What do these say?");
    sendAndWaitForAnswer(*chat, 9);
    const QStringList answered =
        steps[std::size(steps) - 1].shown + QStringList{"What do these say?", "Seen."};
    EXPECT_EQ(chatOnDisk(), answered);
    const QByteArray request = server->requests().back().body;
    for (const char* content :
         {"content of plan.txt", "content of budget.txt", "content of dates.txt"}) {
        EXPECT_TRUE(request.contains(content)) << content;
    }
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Attach.llm").isEmpty());
}

// After Stop while a tool of the reply ran, another program's change to the
// chat file that was read before the tool ended broke the tool off: its
// result was recorded nowhere, and the reply kept "Calling tool: ..." on
// screen, though the tool had written its file. The stopped
// round's tool ends and is recorded in its reply, which is saved with the
// chat: with the messages the other program only added taken in, or with
// any other version it wrote kept as a conflict copy.
TEST_F(OutsideChangesWindowTest,
       AToolRunningAfterStopIsRecordedWhateverVersionOfTheChatIsReadMeanwhile) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty());
    // An MCP server whose tool "write" writes a file, then holds its answer
    // until the gate file is there.
    const QString gate = homePath() + "/ToolGate";
    const QString written = homePath() + "/Steps.md";
    const auto writer = std::make_shared<MCPServer>();
    writer->name = QStringLiteral("writer");
    writer->command = node;
    writer->args = {QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/agents/fixtures/mcp-fixture.js"),
                    QStringLiteral("normal")};
    writer->env = {{QStringLiteral("FIXTURE_GATE"), gate}};
    const auto tool = std::make_shared<MCPTool>();
    tool->name = QStringLiteral("write");
    tool->description = QStringLiteral("Writes a file");
    tool->inputSchema = JSONValue(JSONValue::Object{{"type", "object"}});
    writer->setTools({tool});
    MCPService mcp({writer});
    holdsAnswers = true;
    ChatViewController* chat = openChat("Tools.llm");
    ASSERT_TRUE(chat);
    const ChatPointer asked = chat->chatModel();
    asked->setService(std::make_shared<LLMService>(LLMService::Environment{.mcp = &mcp}));
    const auto forgetTheServer = qScopeGuard([asked] { asked->setService(nullptr); });

    const struct {
        const char* name;
        QString question;
        std::function<void()> writeElsewhere;
        // What the other version added that the chat takes in; none when
        // that version is kept as a conflict copy.
        QStringList takenIn;
    } steps[] = {
        {"added elsewhere",
         "Write down the first step",
         [&] { appendMessageElsewhere("From the phone"); },
         {"From the phone"}},
        {"changed elsewhere",
         "Write down the second step",
         [&] {
             changeChatElsewhere(
                 [](ChatModel& chat) { chat.messages[0]->content = "Edited on the laptop"; });
         },
         {}},
    };
    QStringList expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QFile::remove(gate);
        QFile::remove(written);
        const QStringList copiesBefore = conflictCopies(notesFolder(), "Tools.llm");
        QTest::mouseClick(chat->inputTextView()->viewport(), Qt::LeftButton);
        QTest::keyClicks(chat->inputTextView(), step.question);
        QTest::keyClick(chat->inputTextView(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return server->openExchanges().size() == 1; }));
        const size_t requests = server->requests().size();
        const std::string arguments =
            json{{"path", written.toStdString()}, {"content", step.question.toStdString()}}.dump();
        streamToolCalls(*server->openExchanges().front(), {{"call_write", "write", arguments}});
        // The tool has written its file and holds its answer.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(written); }));
        ASSERT_TRUE(chat->stopButton()->isVisible());
        QTest::mouseClick(chat->stopButton(), Qt::LeftButton);
        const MessagePointer stopped = chat->chatModel()->messages.last();
        // The stop's save: the stopped reply, completed with the words that
        // came (none).
        ASSERT_TRUE(waitUntil([&] {
            const auto saved =
                ChatModelCodec::decode(QByteArrayView(readFile(chatUrl.toLocalFile())));
            return !chat->isWritingFile() && saved &&
                   (*saved)->messages.size() == expected.size() + 2 &&
                   (*saved)->messages.last()->completed;
        }));

        step.writeElsewhere();
        const QByteArray elsewhere = readFile(chatUrl.toLocalFile());
        app().mainViewController().refreshContentFromDisk();
        ASSERT_TRUE(chat->isReloading());
        ASSERT_TRUE(waitUntil([&] { return !chat->isReloading(); }));
        ASSERT_TRUE(chat->chatModel()->messages.contains(stopped));
        expected += QStringList{step.question, stopped->content} + step.takenIn;
        EXPECT_EQ(contentsOf(chat->chatModel()->messages), expected);

        writeFile(QStringLiteral("ToolGate"), {});
        ASSERT_TRUE(waitUntil([&] {
            return !stopped->toolHistory.value_or(QList<MCPMessagePointer>{}).isEmpty() &&
                   !chat->isWritingFile() &&
                   chatOnDisk().value(expected.size() - step.takenIn.size() - 1) ==
                       stopped->content;
        }));
        const QList<MCPMessagePointer> calls = *stopped->toolHistory;
        ASSERT_EQ(calls.size(), 1);
        EXPECT_TRUE(calls[0]->content.contains(R"("ok": true)")) << calls[0]->content.toStdString();
        EXPECT_EQ(stopped->content, "Assistant requested tool write with arguments:\n" +
                                        calls[0]->arguments + "\n\nTool result:\n" +
                                        calls[0]->content);
        EXPECT_EQ(readFile(written), step.question.toUtf8());
        expected[expected.size() - step.takenIn.size() - 1] = stopped->content;
        EXPECT_EQ(contentsOf(chat->chatModel()->messages), expected);
        EXPECT_EQ(chatOnDisk(), expected);
        const int row = int(chat->chatModel()->messages.indexOf(stopped));
        EXPECT_EQ(shownRow(*chat, row), stopped->content);
        // The stopped round asks the vendor for nothing more.
        EXPECT_EQ(server->requests().size(), requests);

        expectNewConflictCopy("Tools.llm", copiesBefore,
                              step.takenIn.isEmpty() ? std::optional(elsewhere) : std::nullopt);
    }
}

// Another program writing the chat file in place leaves it cut short for a
// while. A read then finds no chat: the chat stays as it was and says why,
// takes no change and writes nothing over that version; once the file is
// whole again, the chat takes it in.
TEST_F(OutsideChangesWindowTest, AChatFileCutShortElsewhereIsNeitherWipedNorWrittenOver) {
    ChatViewController* chat = openChatAnsweredOnce("Synced.llm");
    ASSERT_TRUE(chat);
    ChatInputTextView* input = chat->inputTextView();
    auto whole = ChatModelCodec::decode(QByteArrayView(readFile(chatUrl.toLocalFile())));
    ASSERT_TRUE(whole);
    (*whole)->messages.append(MessageModel::make("user", "From the phone", "text", "", true));
    const QByteArray wholeBytes = QByteArray::fromStdString((*whole)->record().dump());
    const QByteArray cutShort = wholeBytes.first(wholeBytes.size() / 2);

    writeChatFile(cutShort);
    app().mainViewController().refreshContentFromDisk();
    ASSERT_TRUE(waitUntil([&] { return !chat->isReloading(); }));
    EXPECT_EQ(chat->chatModel()->messages.size(), 2);
    EXPECT_EQ(chat->chatTableView()->numberOfRows(), 2);
    PaneNoticeView* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = chat->view()->findChild<PaneNoticeView*>();
        return notice && notice->isVisible();
    }));
    EXPECT_TRUE(notice->messageLabel()->text().contains("The file is not a chat record"));
    EXPECT_FALSE(input->isEditable());
    chat->chatTableView()->cellAt(1)->deleteAction();
    EXPECT_EQ(chat->chatModel()->messages.size(), 2);
    app().mainViewController().saveCurrentContent();
    EXPECT_EQ(readFile(chatUrl.toLocalFile()), cutShort);

    writeChatFile(wholeBytes);
    app().mainViewController().refreshContentFromDisk();
    ASSERT_TRUE(waitUntil([&] { return chat->chatModel()->messages.size() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return !chat->view()->findChild<PaneNoticeView*>(); }));
    EXPECT_TRUE(input->isEditable());
    EXPECT_EQ(readFile(chatUrl.toLocalFile()), wholeBytes);
}

// A FIFO or a link to /dev/zero in place of the open chat: reading it again
// neither waits for a writer nor reads without end.
TEST_F(OutsideChangesWindowTest, AChatReplacedByAPipeOrADeviceIsNotReadAndTheWindowGoesOn) {
    ChatViewController* chat = openChat("Talk.llm");
    ASSERT_TRUE(chat);
    const QString path = chatUrl.toLocalFile();
    const auto residentMemory = [] {
        for (const QByteArray& line : readFile("/proc/self/status").split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        return 0LL;
    };
    const auto replaceWith = [&](const std::function<void(const QByteArray&)>& make) {
        const QByteArray other = QFile::encodeName(path + ".new");
        make(other);
        ASSERT_EQ(::rename(other.constData(), QFile::encodeName(path).constData()), 0);
    };
    const QList<std::pair<const char*, std::function<void(const QByteArray&)>>> replacements = {
        {"fifo", [](const QByteArray& at) { ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); }},
        {"/dev/zero", [](const QByteArray& at) { ASSERT_EQ(::symlink("/dev/zero", at), 0); }},
    };
    for (const auto& [name, make] : replacements) {
        const long long memory = residentMemory();
        replaceWith(make);
        // What the check after the watcher's event, or an activation, does.
        app().mainViewController().refreshContentFromDisk();
        ASSERT_TRUE(chat->isReloading()) << name;
        ASSERT_TRUE(waitUntil([&] { return !chat->isReloading(); })) << name;
        EXPECT_LT(residentMemory() - memory, 64LL << 20) << name;
        EXPECT_EQ(chat->chatModel()->messages.size(), 0) << name;
        EXPECT_TRUE(chat->view()->isVisible()) << name;
        ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    }
}

// A file whose name is not valid UTF-8 was read through its stand-in name
// and showed "Unable to load this file.".
TEST_F(OutsideChangesWindowTest, ANoteNamedInAnotherEncodingOpensReadOnlyWithTheReason) {
    QDir().mkpath(notesFolder());
    // "café.md" in Latin-1.
    const QByteArray latin1 = QFile::encodeName(notesFolder()) + "/caf\xe9.md";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "# Café\n", 8), 8);
    ::close(fd);
    const QStringList before = QDir(notesFolder()).entryList(QDir::Files | QDir::Hidden);
    launch();
    clickInOutline([&](const FileModel& file) { return file.nativePath() == latin1; });
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->fileModel() &&
               pane.shownNote()->textView()->string() == QString::fromUtf8("# Café\n");
    }));
    NoteViewController* note = pane.shownNote();
    EXPECT_FALSE(note->textView()->isEditable());
    EXPECT_EQ(noticeText(pane), *note->fileModel()->readOnlyReason());
    EXPECT_EQ(pane.retryView(), nullptr);

    note->textView()->setFocus();
    QTest::keyClicks(note->textView(), "typed");
    app().mainMenu().saveDocument->trigger();
    EXPECT_EQ(note->textView()->string(), QString::fromUtf8("# Café\n"));
    EXPECT_EQ(QDir(notesFolder()).entryList(QDir::Files | QDir::Hidden), before);
    // QTemporaryDir cannot remove a name it cannot spell.
    ::unlink(latin1.constData());
}

using OutsideChangesBoardWindowTest = KanbanBoardWindowTest;

TEST_F(OutsideChangesBoardWindowTest, ACardTakesInAChangeMadeElsewhereAndKeepsTheCaret) {
    writeBoard("Shopping", {{"Buy eggs"}});
    ASSERT_TRUE(openFromSidebar(package_));
    ASSERT_TRUE(column(0));
    const QString cardPath = package_.toLocalFile() + "/boards/A/A-0.json";
    const auto writeElsewhere = [&](const QString& body) {
        QFile card(cardPath);
        ASSERT_TRUE(card.open(QIODevice::WriteOnly | QIODevice::Truncate));
        card.write(QByteArray::fromStdString(json{{"body", body.toStdString()}}.dump()));
    };
    const auto bodyOnDisk = [&] { return boardOnDisk().containers.value(0).cards.value(0).body; };
    KanbanCardTextView* editor = column(0)->cardViews()[0]->contentTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(200, 5));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    editor->setSelectedRange(Range{8, 0});
    QTest::keyClicks(editor, " and milk");
    ASSERT_TRUE(waitUntil([&] { return bodyOnDisk() == "Buy eggs and milk"; }));

    writeElsewhere("Buy eggs and milk\nBread");
    ASSERT_TRUE(waitUntil([&] {
        editor = column(0)->cardViews().value(0) ? column(0)->cardViews()[0]->contentTextView()
                                                 : nullptr;
        return editor && editor->string() == "Buy eggs and milk\nBread";
    }));
    EXPECT_EQ(editor->selectedRange(), Range(17, 0));
    QTest::keyClicks(editor, "!");
    ASSERT_TRUE(waitUntil([&] { return bodyOnDisk() == "Buy eggs and milk!\nBread"; }));
    EXPECT_TRUE(conflictCopies(notesFolder(), "Shopping card.json").isEmpty());

    // Changed elsewhere while the card's own edit waits to be written: the
    // other version is kept beside the board, where the sidebar shows it.
    QTest::keyClicks(editor, "?");
    writeElsewhere("Buy bread instead");
    ASSERT_TRUE(waitUntil([&] { return bodyOnDisk() == "Buy eggs and milk!?\nBread"; }));
    const QStringList copies = conflictCopies(notesFolder(), "Shopping card.json");
    ASSERT_EQ(copies.size(), 1);
    const QString copy = notesFolder() + "/" + copies[0];
    EXPECT_EQ(json::parse(readFile(copy).toStdString()).at("body"), "Buy bread instead");
    EXPECT_EQ(editor->string(), "Buy eggs and milk!?\nBread");
    EXPECT_TRUE(noticeText(app().mainViewController()).contains(copies[0]));
    EXPECT_TRUE(waitUntil([&] { return shownOutlineRow(app().spaceOutline(), copy).isValid(); }));
    // Nothing of it stays in the column, which is no card of it.
    const QString columnFolder = package_.toLocalFile() + "/boards/A";
    EXPECT_EQ(QDir(columnFolder).entryList(QDir::Files), (QStringList{"A-0.json", "main.json"}));
    EXPECT_EQ(boardOnDisk().containers.value(0).cards.size(), 1);
}

// A card's text changed elsewhere above and below the caret: the caret went
// to the end of the card.
TEST_F(OutsideChangesBoardWindowTest, ACardKeepsItsCaretWhenLinesArriveAboveAndBelowIt) {
    writeBoard("Shopping", {{"Milk\nEggs\nBread"}});
    ASSERT_TRUE(openFromSidebar(package_));
    ASSERT_TRUE(column(0));
    const QString cardPath = package_.toLocalFile() + "/boards/A/A-0.json";
    KanbanCardTextView* editor = column(0)->cardViews()[0]->contentTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(200, 5));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    clickText(editor, 9);
    ASSERT_EQ(editor->selectedRange(), Range(9, 0));

    QFile card(cardPath);
    ASSERT_TRUE(card.open(QIODevice::WriteOnly | QIODevice::Truncate));
    card.write(json{{"body", "Butter\nMilk\nEggs\nBread\nJam"}}.dump().c_str());
    card.close();
    ASSERT_TRUE(waitUntil([&] {
        editor = column(0)->cardViews().value(0) ? column(0)->cardViews()[0]->contentTextView()
                                                 : nullptr;
        return editor && editor->string() == "Butter\nMilk\nEggs\nBread\nJam";
    }));
    EXPECT_EQ(editor->selectedRange(), Range(16, 0));
    QTest::keyClicks(editor, "!");
    EXPECT_TRUE(waitUntil([&] {
        return boardOnDisk().containers.value(0).cards.value(0).body ==
               "Butter\nMilk\nEggs!\nBread\nJam";
    }));
}

// Another program appends lines while the user types and saves: no word of
// either side is lost. The program opens the note before each save and
// writes after it, so that every save exchanges the note's names while the
// program holds the version it displaces. The user's words stay in the note
// in the order typed; each outside line is in the note or in a conflict copy.
TEST_F(OutsideChangesWindowTest, RacingOutsideWritesAgainstTypingAndSavesLosesNoWord) {
    const QUrl note = writeFile("Documents/Quillmar/Race.md", "start\n");
    const QString path = note.toLocalFile();
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    constexpr int rounds = 40;

    QStringList typed;
    for (int round = 0; round < rounds; ++round) {
        HeldWriter writer(path);
        ASSERT_TRUE(writer.waitUntilOpen());
        typed.append(QString("(typed%1)").arg(round, 2, 10, QChar('0')));
        QTest::keyClicks(text, typed.last());
        app().mainMenu().saveDocument->trigger();
        ASSERT_TRUE(writer.append(QString("(outside%1)").arg(round, 2, 10, QChar('0'))));
        ASSERT_TRUE(writer.close());
    }
    // Settled: nothing unsaved, and the note has seen the last version on disk.
    NoteViewController* shown = app().mainViewController().shownNote();
    ASSERT_TRUE(waitUntil([&] {
        return !shown->shouldSaveData() && shown->seenVersion() == FileIdentity::of(path);
    }));

    const QString saved = QString::fromUtf8(readFile(path));
    ASSERT_TRUE(holdsInOrder(saved, typed));
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    const QStringList copies = conflictCopies(notesFolder(), "Race.md");
    QString everything = saved;
    for (const QString& copy : copies) {
        everything += QString::fromUtf8(readFile(notesFolder() + "/" + copy));
    }
    for (int round = 0; round < rounds; ++round) {
        const QString word = QString("(outside%1)").arg(round, 2, 10, QChar('0'));
        EXPECT_TRUE(everything.contains(word)) << word.toStdString();
    }
    // One notice tells of every copy kept of the note, rather than one notice
    // each filling the pane: it names the newest two, and how many there are.
    MainViewController& pane = app().mainViewController();
    EXPECT_TRUE(waitUntil([&] {
        const QList<PaneNoticeView*> notices = pane.notices();
        const QString told = notices.isEmpty() ? QString() : notices[0]->messageLabel()->text();
        const auto named = std::ranges::count_if(
            copies, [&](const QString& copy) { return told.contains("/" + copy + "”"); });
        return notices.size() == 1 && named == std::min<qsizetype>(copies.size(), 2) &&
               (copies.size() <= 2 ||
                told.contains(QString("%1 conflict copies").arg(copies.size())));
    })) << pane.notices().size()
        << " notices";
}

// A program that opened the note before the note saved itself writes on into
// the version that save replaced: a command started earlier whose output
// comes later (`slow_command >> Journal.md`), or a logger that keeps its
// redirection open across several of the note's saves. Every line it writes
// is kept in the one conflict copy the notice names, and every typed word is
// in the note.
TEST_F(OutsideChangesWindowTest, EveryLineOfAProgramHoldingTheNoteOpenAcrossItsSavesIsKept) {
    struct Row {
        const char* name;
        const char* file;
        int savesWhileHeld;
    };
    const Row rows[] = {{"a command writing after a save", "Command.md", 1},
                        {"a logger keeping its redirection", "Logger.md", 3}};
    for (const Row& row : rows) {
        writeFile(QString("Documents/Quillmar/") + row.file, "# Journal\n");
    }
    launch();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = notesFolder() + "/" + row.file;
        NoteTextView* text = showNote(QUrl::fromLocalFile(path));
        ASSERT_TRUE(text);
        HeldWriter writer(path);
        ASSERT_TRUE(writer.waitUntilOpen());

        QStringList typed;
        for (int save = 1; save <= row.savesWhileHeld; ++save) {
            typed.append(QString(" word%1").arg(save));
            QTest::keyClicks(text, typed.last());
            // The note saves itself a moment after the typing.
            ASSERT_TRUE(waitUntil([&] { return readFile(path).endsWith(typed.last().toUtf8()); }));
            ASSERT_TRUE(writer.append(QString("(outside%1)").arg(save)));
        }
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(waitForSavesToSettle(notesFolder()));

        EXPECT_EQ(readFile(path), ("# Journal\n" + typed.join(QString())).toUtf8());
        const QStringList copies = conflictCopies(notesFolder(), row.file);
        ASSERT_EQ(copies.size(), 1);
        const QByteArray kept = readFile(notesFolder() + "/" + copies[0]);
        for (int save = 1; save <= row.savesWhileHeld; ++save) {
            EXPECT_TRUE(kept.contains(QString("(outside%1)").arg(save).toUtf8())) << kept.data();
        }
        MainViewController& pane = app().mainViewController();
        EXPECT_TRUE(waitUntil([&] { return noticeText(pane).contains(copies[0]); }))
            << noticeText(pane).toStdString();
    }
}

// Secret notes under the same writers: a sync tool that rewrites files
// unchanged, and a second computer that seals a note again.
class OutsideChangesSecretNoteWindowTest : public OutsideChangesWindowTest {
protected:
    // A note sealed under password in the notes folder, as a file of another
    // computer arrives.
    QString sealNote(const QString& name, const QString& text, const QString& password) {
        const QString path = writeFile("Documents/Quillmar/" + name, {}).toLocalFile();
        EXPECT_TRUE(secrets.sealNewContent(text, path, password));
        return path;
    }

    // Launches, opens the note from the sidebar and unlocks it by typing its
    // password into the lock screen.
    NoteViewController* openAndUnlock(const QString& path, const QString& password) {
        launch();
        clickInOutline([&](const FileModel& file) { return file.url().toLocalFile() == path; });
        MainViewController& pane = app().mainViewController();
        NoteViewController* note = nullptr;
        if (!waitUntil([&] {
                note = pane.shownNote();
                return note && note->fileModel() && note->isLocked();
            })) {
            return nullptr;
        }
        QLineEdit* field = note->secretContentViewController()->passwordField();
        QTest::keyClicks(field, password);
        QTest::keyClick(field, Qt::Key_Return);
        if (!waitUntil([&] { return pane.shownNote() == note && !note->isLocked(); })) {
            return nullptr;
        }
        note->textView()->setFocus();
        note->textView()->setSelectedRange(Range(note->textView()->string().size(), 0));
        return note;
    }

    QString decrypted(const QString& path, const QString& password) const {
        return secrets.decryptContent(path, password).value_or("<failed>");
    }

    // Sealing and opening as another computer does: nothing remembered here.
    SecretContentService secrets{SecretPasswordMemory(nullptr, nullptr)};
};

// A sync tool that rewrote the unchanged file locked the note being read, and
// turned what was being typed into a conflict with itself.
TEST_F(OutsideChangesSecretNoteWindowTest,
       ANoteTouchedByAnotherProgramStaysUnlockedAndKeepsTyping) {
    const QString path = sealNote("Diary.md", "Dear diary", "pw");
    NoteViewController* note = openAndUnlock(path, "pw");
    ASSERT_TRUE(note);
    const auto touch = [&] {
        QProcess touch;
        touch.start("touch", {"-d", "tomorrow", path});
        ASSERT_TRUE(touch.waitForFinished(30000));
        ASSERT_EQ(touch.exitCode(), 0);
    };
    touch();
    ASSERT_TRUE(waitUntil([&] { return note->seenVersion() == FileIdentity::of(path); }));
    EXPECT_FALSE(note->isLocked());
    EXPECT_FALSE(note->secretContentViewController()->view()->isVisible());
    EXPECT_EQ(note->textView()->string(), "Dear diary");

    QTest::keyClicks(note->textView(), ", today");
    touch();
    ASSERT_TRUE(waitUntil([&] { return decrypted(path, "pw") == "Dear diary, today"; }));
    EXPECT_FALSE(note->isLocked());
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_EQ(conflictCopies(notesFolder(), "Diary.md"), QStringList());
    EXPECT_EQ(noticeText(app().mainViewController()), QString());
}

// A touch right after the note's own save, before the save recorded what it
// wrote, locked the note at the next change check; one that the save came
// before the change check of, as on a slow machine, made the note's own text
// a conflict copy. Neither is another version: the bytes are the ones the
// note wrote.
TEST_F(OutsideChangesSecretNoteWindowTest, ATouchAroundTheNotesOwnSaveIsNoOtherVersion) {
    const QString path = sealNote("Diary.md", "Dear diary", "pw");
    NoteViewController* note = openAndUnlock(path, "pw");
    ASSERT_TRUE(note);
    int touches = 0;
    const auto touch = [&] {
        const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60 * ++touches, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    };
    const auto checked = [&] {
        return waitUntil([&] {
            return !note->isCheckingVersionOnDisk() &&
                   note->seenVersion() == FileIdentity::of(path);
        });
    };
    {
        const test::AfterEachExchange touchAfterTheExchange(notesFolder(), touch);
        QTest::keyClicks(note->textView(), ", today");
        app().mainMenu().saveDocument->trigger();
        ASSERT_TRUE(waitUntil([&] { return !note->hasPendingSave(); }));
    }
    ASSERT_EQ(touches, 1);
    ASSERT_TRUE(checked());
    EXPECT_FALSE(note->isLocked());

    QTest::keyClicks(note->textView(), " and tomorrow");
    touch();
    app().mainMenu().saveDocument->trigger();
    // The write runs off the window's thread; the check follows it.
    ASSERT_TRUE(waitUntil([&] { return !note->hasPendingSave(); }));
    ASSERT_TRUE(checked());
    EXPECT_EQ(decrypted(path, "pw"), "Dear diary, today and tomorrow");
    EXPECT_FALSE(note->isLocked());
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    EXPECT_EQ(conflictCopies(notesFolder(), "Diary.md"), QStringList());
    EXPECT_EQ(noticeText(app().mainViewController()), QString());
}

// Sealed again on another computer under another password while edits were
// pending: every save failed from then on ("Unable to encrypt this content."),
// for ever. The edits are saved with the password the note was unlocked with,
// and the other version is kept as it was on disk, and the user is told.
TEST_F(OutsideChangesSecretNoteWindowTest, EditsOverANoteSealedAgainElsewhereAreSavedAndItIsKept) {
    const QString path = sealNote("Plans.md", "Plans", "pw");
    NoteViewController* note = openAndUnlock(path, "pw");
    ASSERT_TRUE(note);
    // A failed save shows a modal alert: it is noted and closed, so that the
    // test goes on to tell what happened.
    QStringList modalAlerts;
    QTimer alertCloser;
    QObject::connect(&alertCloser, &QTimer::timeout, [&] {
        if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            modalAlerts.append(alert->informativeText());
            alert->reject();
        }
    });
    alertCloser.start(50);
    QTest::keyClicks(note->textView(), " for May");
    ASSERT_TRUE(secrets.sealNewContent("Plans from the laptop", path, "laptop password"));
    const QByteArray theirs = readFile(path);

    ASSERT_TRUE(waitUntil([&] { return decrypted(path, "pw") == "Plans for May"; }));
    EXPECT_FALSE(note->isLocked());
    ASSERT_TRUE(waitForSavesToSettle(notesFolder()));
    const QStringList copies = conflictCopies(notesFolder(), "Plans.md");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(notesFolder() + "/" + copies[0]), theirs);
    EXPECT_TRUE(
        waitUntil([&] { return noticeText(app().mainViewController()).contains(copies[0]); }));
    EXPECT_EQ(modalAlerts, QStringList());
    EXPECT_TRUE(alerts.isEmpty());
}

} // namespace
} // namespace quillmar::test
