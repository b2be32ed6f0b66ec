#include "NotePaneFixture.h"
#include "documents/TextZoomControlling.h"
#include "platform/core/AtomicWrite.h"
#include "storage/Settings.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillmar::test {
namespace {

using NoteViewControllerTests = NotePaneFixture;

TEST_F(NoteViewControllerTests, UnsavedEditsWinOverOutsideChanges) {
    source.write("Plan.md", "mine");
    openFile("Plan.md");
    type("+");
    source.write("Plan.md", "theirs");
    note()->reloadIfFileChanged();
    EXPECT_EQ(textView()->string(), "+mine");
    ASSERT_TRUE(waitForFile("Plan.md", "+mine"));
}

// Typing while the reload of a change made elsewhere reads and compares the
// file: the reload no longer holds the window until it is done, and what was
// typed meanwhile wins over what it read, which is kept beside the note.
TEST_F(NoteViewControllerTests, TypingWhileAChangedFileIsReadWinsOverTheChange) {
    source.write("Plan.md", "mine");
    openFile("Plan.md");
    textView()->setSelectedRange(Range(4, 0));
    source.write("Plan.md", "theirs");
    note()->reloadIfFileChanged();
    // The bytes on disk are compared first, then the changed text is read.
    const auto isReading = [this] {
        return note()->isCheckingVersionOnDisk() || note()->isReloading();
    };
    ASSERT_TRUE(isReading());
    EXPECT_EQ(textView()->string(), "mine");
    // The read's result can reach the window only once the test waits.
    type("+");
    ASSERT_TRUE(waitUntil([&] { return !isReading(); }));
    EXPECT_EQ(textView()->string(), "mine+");
    ASSERT_TRUE(waitForFile("Plan.md", "mine+"));
    // The version the save displaced is kept once the save has settled.
    ASSERT_TRUE(waitForSavesToSettle(source.path()));
    const QStringList copies = QDir(source.path()).entryList({"Plan (conflict *"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(source.read(copies[0]), "theirs");
}

TEST_F(NoteViewControllerTests, PlainTextThatGainedAZeroByteIsNotReloaded) {
    source.write("notes.txt", "plain");
    openFile("notes.txt");
    ASSERT_TRUE(note()->isPlainTextMode());
    ASSERT_TRUE(writeFileAtomically(sourcePath("notes.txt"), QByteArray("bin\0ary", 7)));
    note()->reloadIfFileChanged();
    ASSERT_TRUE(
        waitUntil([this] { return !note()->isCheckingVersionOnDisk() && !note()->isReloading(); }));
    EXPECT_EQ(textView()->string(), "plain");

    source.write("notes.txt", "edited elsewhere");
    note()->reloadIfFileChanged();
    ASSERT_TRUE(waitUntil([this] { return textView()->string() == "edited elsewhere"; }));
    EXPECT_TRUE(note()->isPlainTextMode());
}

// A note that starts with a byte-order mark, touched by a sync tool while the
// person typed, was taken for another version at the save: its own bytes
// were kept as a conflict copy. The version read is the bytes on disk, mark
// and all, also after a reload.
TEST_F(NoteViewControllerTests, ANoteWithAByteOrderMarkIsTheVersionOnDisk) {
    for (const char* step : {"opened", "reloaded"}) {
        SCOPED_TRACE(step);
        if (QByteArrayView(step) == "opened") {
            source.write("Plan.md", "\xEF\xBB\xBF# Plan\n");
            openFile("Plan.md");
        } else {
            source.write("Plan.md", "\xEF\xBB\xBF# Plan again\n");
            pane->refreshContentFromDisk();
            ASSERT_TRUE(waitUntil([this] { return textView()->string() == "# Plan again\n"; }));
        }
        const struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 3600, 0}};
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(sourcePath("Plan.md")).constData(), later, 0),
            0);
        textView()->setSelectedRange(Range(textView()->string().size(), 0));
        type("typed");
        ASSERT_TRUE(waitUntil([this] { return source.read("Plan.md").endsWith("typed"); }));
        ASSERT_TRUE(waitForSavesToSettle(source.path()));
        EXPECT_EQ(QDir(source.path()).entryList(QDir::Files), QStringList{"Plan.md"});
    }
}

TEST_F(NoteViewControllerTests, SelectionsComeBackWhenTheSameModelReopens) {
    source.write("Plan.md", "one two three");
    auto plan = fileModel("Plan.md");
    pane->open(TreeItem(plan));
    ASSERT_TRUE(waitUntil([this] { return note() != nullptr; }));
    textView()->setSelectedRanges({Range(0, 3), Range(8, 5)});
    note()->saveSelections();
    ASSERT_TRUE(plan->selectedRanges());
    EXPECT_EQ(*plan->selectedRanges(), (QList<Range>{Range(0, 3), Range(8, 5)}));

    source.write("Other.md", "");
    openFile("Other.md");
    pane->open(TreeItem(plan));
    ASSERT_TRUE(waitUntil([this] { return note() && textView()->string() == "one two three"; }));
    const std::vector<Range> restored = textView()->selectedRanges();
    EXPECT_EQ(restored, (std::vector<Range>{Range(0, 3), Range(8, 5)}));
}

TEST_F(NoteViewControllerTests, LoadingCancelsAPendingSave) {
    source.write("Plan.md", "before");
    openFile("Plan.md");
    type("x");
    ASSERT_TRUE(note()->hasPendingSave());
    note()->show(note()->fileModel(), "reloaded", std::nullopt, std::nullopt, nullptr);
    EXPECT_FALSE(note()->hasPendingSave());
    EXPECT_FALSE(note()->shouldSaveData());
    ASSERT_TRUE(waitForTimersDueWithin(saveDelay * 2));
    EXPECT_EQ(source.read("Plan.md"), "before");
}

TEST_F(NoteViewControllerTests, ZoomStopsAtTheFontLimits) {
    source.write("Plan.md", "text");
    openFile("Plan.md");
    for (int step = 0; step < 40; ++step) {
        pane->zoomIn();
    }
    EXPECT_DOUBLE_EQ(textView()->baseFont.pointSizeF(), 34.0);
    EXPECT_FALSE(pane->canZoomIn());
    EXPECT_TRUE(pane->canZoomOut());
    EXPECT_DOUBLE_EQ(Settings::noteBaseFontSize(), 34.0);
    for (int step = 0; step < 40; ++step) {
        pane->zoomOut();
    }
    EXPECT_DOUBLE_EQ(textView()->baseFont.pointSizeF(), 9.0);
    EXPECT_FALSE(pane->canZoomOut());
}

TEST_F(NoteViewControllerTests, PreviewRefusesEditsAndSavesNothing) {
    source.write("Plan.md", "read only");
    NoteViewController preview(environment().note);
    preview.view()->resize(400, 300);
    preview.showPreview(fileModel("Plan.md"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(preview.isPreviewMode());
    EXPECT_EQ(preview.textView()->string(), "read only");
    EXPECT_FALSE(preview.textView()->replaceCharacters(Range(0, 0), "x"));
    EXPECT_FALSE(preview.canInsertMarkdown());
    EXPECT_FALSE(preview.canToggleSecretContent());
    EXPECT_TRUE(preview.topFadeView()->isHidden());

    preview.showPreview(fileModel("missing.md"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(preview.textView()->string(), NoteViewController::previewUnavailableText());
}

TEST_F(NoteViewControllerTests, InsertingMarkdownEditsTheNote) {
    source.write("Plan.md", "word");
    openFile("Plan.md");
    textView()->setSelectedRange(Range(0, 4));
    pane->insertMarkdown(MarkdownInsertItem::inlineCode);
    EXPECT_EQ(textView()->string(), "`word`");
    EXPECT_TRUE(note()->shouldSaveData());
    ASSERT_TRUE(waitForFile("Plan.md", "`word`"));
}

} // namespace
} // namespace quillmar::test
