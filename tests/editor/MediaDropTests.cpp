/*
 * Sends real drag and drop events to the editor and checks the resulting text, selection and media
 * folder. A dropped picture is copied into the media folder beside the note and linked on a line
 * of its own, while other files and refused changes leave that folder without files. The last test
 * calls the function that builds the link directly, at the line edges where its breaks differ.
 */
#include "NoteEditorFixture.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>

namespace quillmar::test {

namespace {

// Turns down every text change, which makes the editor fail at inserting the link after it has
// accepted the drag.
class RefusingDelegate : public TextViewDelegate {
public:
    bool textViewShouldChangeText(TextView*, Range, const QString*) override { return false; }
};

class MediaDrop : public NoteEditorFixture {
protected:
    void SetUp() override {
        // Must come first, since the base class creates the view used below.
        NoteEditorFixture::SetUp();
        folder.write(QStringLiteral("notes/note.md"), QByteArray("hello world"));
        view->mediaAttachmentNoteURL =
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes/note.md")));
        view->setContent(QStringLiteral("hello world"));
    }
    QString mediaFolder() const { return folder.filePath(QStringLiteral("notes/media")); }
    // The viewport point over the glyph at index.
    QPointF pointAt(std::int64_t index) const {
        const QRectF glyph = view->layoutManager()->boundingRectForGlyphRange(
            Range(index, 1), view->textContainer());
        // The glyph's rectangle is relative to the text container: adding the container's origin
        // gives a document position, and taking off the scroll offset a viewport one.
        return glyph.center() + view->textContainerOrigin() - view->documentVisibleRect().topLeft();
    }
    // Drags the files over the editor and drops them; answers whether the
    // editor took the drop.
    bool drop(const QList<QUrl>& files, QPointF point) {
        // Lives on the stack for both events, which works because sendEvent returns only after the
        // event has been handled.
        QMimeData data;
        data.setUrls(files);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::LinkAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        // A drag refused on entry is never dropped, as in a real drag, and counts as not taken.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(point, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
        return dropped.isAccepted();
    }
};

} // namespace

TEST_F(MediaDrop, AFileDroppedInsideALineIsCopiedAndLinkedOnALineOfItsOwn) {
    const QString picture = folder.write(QStringLiteral("outside/Pic.PNG"), QByteArray("png"));
    const QString text = folder.write(QStringLiteral("outside/notes.txt"), QByteArray("txt"));
    select(11);
    // Only the first media file of the drop is taken.
    ASSERT_TRUE(drop(
        {QUrl::fromLocalFile(text), QUrl::fromLocalFile(picture), QUrl::fromLocalFile(picture)},
        pointAt(3)));
    EXPECT_EQ(this->text(), QStringLiteral("hel\n![](media/Pic.PNG)\nlo world"));
    EXPECT_EQ(QDir(mediaFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Pic.PNG")});
    // A caret after the drop point moved by the inserted length.
    EXPECT_EQ(view->selectedRange(), Range(this->text().size(), 0));

    // At the start of a line no leading break is added; the name is taken, so -2.
    ASSERT_TRUE(drop({QUrl::fromLocalFile(picture)}, pointAt(0)));
    EXPECT_TRUE(this->text().startsWith(QStringLiteral("![](media/Pic-2.PNG)\nhel\n")));
}

TEST_F(MediaDrop, OtherFilesAndRefusedDropsLeaveNothingInTheMediaFolder) {
    const QString text = folder.write(QStringLiteral("outside/notes.txt"), QByteArray("txt"));
    // The text view's own drop inserts the file's address instead.
    drop({QUrl::fromLocalFile(text)}, pointAt(3));
    EXPECT_TRUE(this->text().contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(this->text().contains(QStringLiteral("![](")));
    EXPECT_FALSE(QDir(mediaFolder()).exists());

    const QString picture = folder.write(QStringLiteral("outside/a.jpg"), QByteArray("jpg"));
    const QString before = this->text();
    RefusingDelegate refusing;
    view->setDelegate(&refusing);
    EXPECT_FALSE(drop({QUrl::fromLocalFile(picture)}, pointAt(3)));
    // The refusing delegate is local to this test and the view lives until TearDown, so the host
    // has to be put back before the test ends.
    view->setDelegate(&host);
    EXPECT_EQ(this->text(), before);
    // A refused insertion must not leave a copied picture behind that no note links to.
    EXPECT_TRUE(QDir(mediaFolder()).entryList(QDir::Files).isEmpty());
}

TEST(MediaMarkdown, AddsBreaksOnlyWhereTheLinkWouldShareALine) {
    NoteTextView view;
    view.setString(QStringLiteral("ab\ncd"));
    const QString link = QStringLiteral("![](media/x.png)");
    EXPECT_EQ(view.mediaMarkdown(QStringLiteral("media/x.png"), 0), link + QStringLiteral("\n"));
    EXPECT_EQ(view.mediaMarkdown(QStringLiteral("media/x.png"), 5), QStringLiteral("\n") + link);
    // Offset 2 is the end of the first line: the break already there ends the link's line, so only
    // a leading one is added.
    EXPECT_EQ(view.mediaMarkdown(QStringLiteral("media/x.png"), 2), QStringLiteral("\n") + link);
    EXPECT_EQ(view.mediaMarkdown(QStringLiteral("media/x.png"), 3), link + QStringLiteral("\n"));
    // An offset past the end is treated as the end of the text, giving the same result as 5.
    EXPECT_EQ(view.mediaMarkdown(QStringLiteral("media/x.png"), 99), QStringLiteral("\n") + link);
}

} // namespace quillmar::test
