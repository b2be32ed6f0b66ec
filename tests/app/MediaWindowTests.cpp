#include "ApplicationFixture.h"
#include "MediaFixtures.h"
#include "WindowInput.h"
#include "documents/FileIconPreviewWidget.h"
#include "documents/FilePreviewView.h"
#include "documents/GenericFileViewController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "documents/PdfPreviewWidget.h"
#include "editor/NoteTextView.h"
#include "platform/text/LayoutManager.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ItemNames.h"
#include "support/BackgroundPoolGate.h"
#include "widgets/MDMediaAttachmentView.h"
#include "widgets/MDMediaControlButton.h"
#include "widgets/MDMediaDecoder.h"
#include "widgets/MDMediaDialogs.h"
#include "widgets/MDMediaImageCache.h"
#include "widgets/MDMediaViewController.h"
#include "widgets/MediaFileReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QThreadPool>
#include <sys/stat.h>

namespace quillmar::test {
namespace {

const QColor pictureColor(220, 30, 40);

// A 200 × 100 picture of one colour at 72 dots per inch (a pixel a point), as PNG.
QByteArray picture(QColor colour = pictureColor) {
    return MediaFixtures::image("png", {200, 100}, colour);
}

bool isNear(QColor shown, QColor wanted) {
    return std::abs(shown.red() - wanted.red()) < 8 &&
           std::abs(shown.green() - wanted.green()) < 8 &&
           std::abs(shown.blue() - wanted.blue()) < 8;
}

// A note whose media folder holds a picture, opened in the application; the
// dialogs of the media widget answer what the test says.
class MediaWindowTest : public ApplicationFixture {
protected:
    const QByteArray content = "# Trip\n\n![cat](media/a.png)\n\nThe end.\n";

    void SetUp() override {
        ApplicationFixture::SetUp();
        savedDialogs = MDMediaDialogs::shared();
        MDMediaDialogs::shared().confirmDeletion = [this](const QString& name) {
            asked << name;
            return MDMediaDialogs::DeletionChoice::moveToTrash;
        };
        MDMediaDialogs::shared().showError = [this](const QString& text) { errors << text; };
        MDMediaViewController::imageCache().clear();
        writeFile("Documents/Quillmar/media/a.png", picture());
        note = writeFile("Documents/Quillmar/Trip.md", content);
    }
    void TearDown() override {
        ApplicationFixture::TearDown();
        MDMediaDialogs::shared() = savedDialogs;
    }

    // Launches with the note and waits until its picture is shown.
    void openNote() {
        launch({note});
        MainViewController& pane = app().mainViewController();
        ASSERT_TRUE(waitUntil([&] {
            return pane.shownNote() &&
                   pane.shownNote()->textView()->string() == QString::fromUtf8(content);
        }));
        text = pane.shownNote()->textView();
        ASSERT_TRUE(waitUntil([&] { return shownMedia() != nullptr; }));
    }

    // Whether the picture drawn in the editor has the colour at its middle.
    bool showsColour(QColor wanted) const {
        MDMediaViewController* media = shownMedia();
        if (!media)
            return false;
        const QImage shown = text->viewport()->grab().toImage();
        const QPoint middle =
            media->view()->mapTo(text->viewport(), media->mediaFrame().center().toPoint());
        return isNear(shown.pixelColor(middle), wanted);
    }
    // The file preview the pane shows once it shows something, or none.
    FilePreviewView* preview() {
        auto* shown =
            qobject_cast<GenericFileViewController*>(app().mainViewController().shownChild());
        return shown && shown->previewView() && shown->previewView()->shownKind()
                   ? shown->previewView()
                   : nullptr;
    }
    // The media widget showing media of the kind, or none.
    MDMediaViewController* shownMedia(MDMediaKind kind = MDMediaKind::image) const {
        for (MediaWidgetController* media : text->mediaViews) {
            auto* shown = qobject_cast<MDMediaViewController*>(media);
            if (shown && shown->view()->isVisible() && shown->loadedMediaKind() == kind)
                return shown;
        }
        return nullptr;
    }
    // Whether the line at the character starts below the media, in the
    // editor's document.
    bool lineStartsBelow(std::int64_t character, MDMediaViewController* media) const {
        LayoutManager* layout = text->layoutManager();
        const std::int64_t glyph =
            layout->glyphRangeForCharacterRange(Range(character, 1)).location;
        const double lineTop =
            text->textContainerOrigin().y() + layout->lineFragmentRectForGlyphAtIndex(glyph).top();
        const double mediaBottom = text->documentVisibleRect().top() +
                                   media->view()->mapTo(text->viewport(), QPoint()).y() +
                                   media->mediaFrame().bottom();
        return lineTop >= mediaBottom;
    }

    // Selects the picture with a click, then presses one of its control buttons.
    void pressControl(MDMediaControlButton* (MDMediaViewController::*button)() const) {
        MDMediaViewController* media = shownMedia();
        QTest::mouseClick(media->view(), Qt::LeftButton, {},
                          media->mediaFrame().center().toPoint());
        MDMediaControlButton* control = (media->*button)();
        ASSERT_TRUE(waitUntil([&] { return control->isVisible(); }));
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    // Presses at from, drags through to and releases there, on the widget.
    void drag(QPointF from, QPointF to) {
        QWidget* target = shownMedia()->view();
        QTest::mousePress(target, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(target, ((from + to) / 2).toPoint());
        QTest::mouseMove(target, to.toPoint());
        QTest::mouseRelease(target, Qt::LeftButton, {}, to.toPoint());
    }

    void undo() { QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier); }
    bool fileBecomes(const QByteArray& wanted) {
        return waitUntil([&] { return readFile(note) == wanted; });
    }

    QUrl note;
    NoteTextView* text = nullptr;
    MDMediaDialogs savedDialogs;
    QStringList asked;
    QStringList errors;
};

// A person opens a note with a picture: the picture itself is drawn on its
// line, and the lines below make room for it.
TEST_F(MediaWindowTest, ANoteWithAPictureShowsThePicture) {
    openNote();
    MDMediaViewController* media = shownMedia();
    const QRectF frame = media->mediaFrame();
    EXPECT_EQ(frame.size(), QSizeF(200, 100));
    EXPECT_EQ(media->view()->toolTip(), "media/a.png");

    EXPECT_TRUE(showsColour(pictureColor));

    EXPECT_TRUE(lineStartsBelow(QString::fromUtf8(content).indexOf("The end."), media))
        << "the next line starts below the picture";
}

// A portrait video is laid out at the assumed 16:9 until its player knows
// its size; then the editor lays its line out again at the video's own
// shape, and the text below moves down with it.
TEST_F(MediaWindowTest, AVideoTakesItsOwnShapeOnceItsSizeIsKnown) {
    writeFile("Documents/Quillmar/media/clip.avi", MediaFixtures::avi({90, 160}));
    const QString clipNote = "# Clip\n\n![](media/clip.avi)\n\nBelow.\n";
    launch({writeFile("Documents/Quillmar/Clip.md", clipNote.toUtf8())});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == clipNote; }));
    text = pane.shownNote()->textView();
    ASSERT_TRUE(waitUntil([&] {
        MDMediaViewController* video = shownMedia(MDMediaKind::video);
        return video && video->mediaFrame().height() > video->mediaFrame().width();
    })) << "the media back-end cannot play motion-JPEG AVI here, or the size never came";
    EXPECT_TRUE(waitUntil([&] {
        return lineStartsBelow(clipNote.indexOf("Below."), shownMedia(MDMediaKind::video));
    })) << "the next line starts below the video";
}

// Dragging the right grip 50 px widens the picture to 250 in the file, and
// dragging its body into the left third aligns it left; one undo each puts
// the note back.
TEST_F(MediaWindowTest, GripAndBodyDragsWriteTheLinkAndUndoRestoresIt) {
    openNote();
    QRectF frame = shownMedia()->mediaFrame();
    const QPointF rightGrip(frame.right() - 5, frame.center().y());
    drag(rightGrip, rightGrip + QPointF(50, 0));
    EXPECT_TRUE(fileBecomes("# Trip\n\n![cat|250](media/a.png)\n\nThe end.\n"))
        << readFile(note).toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return shownMedia() && shownMedia()->mediaFrame().width() == 250; }));
    undo();
    EXPECT_TRUE(fileBecomes(content)) << readFile(note).toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return shownMedia() && shownMedia()->mediaFrame().width() == 200; }));

    frame = shownMedia()->mediaFrame();
    drag(frame.center(), QPointF(10, frame.center().y()));
    EXPECT_TRUE(fileBecomes("# Trip\n\n![cat|left](media/a.png)\n\nThe end.\n"))
        << readFile(note).toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return shownMedia() &&
               shownMedia()->mediaFrame().left() == shownMedia()->mediaContentRect().left();
    }));
    undo();
    EXPECT_TRUE(fileBecomes(content)) << readFile(note).toStdString();
}

// The Delete button removes the link and moves the picture to the trash of
// the home folder, with the record that lets it be put back.
// Replacing the picture with a file from elsewhere copies that file into the
// note's media folder, points the link at the copy, moves the old picture to
// the Trash and draws the new one.
TEST_F(MediaWindowTest, ReplaceCopiesTheChosenFileAndTrashesTheOldPicture) {
    const QColor dogColour(30, 60, 220);
    const QUrl chosen = writeFile("Pictures/dog.png", picture(dogColour));
    MDMediaDialogs::shared().chooseMediaFile = [&](QWidget*, const QString&, const QStringList&,
                                                   std::function<void(const QUrl&)> done) {
        done(chosen);
    };
    MDMediaDialogs::shared().confirmTrashingReplaced = [this](const QString& name) {
        asked << name;
        return true;
    };
    openNote();
    pressControl(&MDMediaViewController::replaceButton);

    EXPECT_TRUE(fileBecomes("# Trip\n\n![cat](media/dog.png)\n\nThe end.\n"))
        << readFile(note).toStdString();
    EXPECT_EQ(readFile(QUrl::fromLocalFile(notesFolder() + "/media/dog.png")), picture(dogColour));
    EXPECT_EQ(readFile(chosen), picture(dogColour)) << "the chosen file stays where it was";
    EXPECT_EQ(asked, QStringList{"a.png"});
    EXPECT_FALSE(QFile::exists(notesFolder() + "/media/a.png"));
    EXPECT_EQ(readFile(QUrl::fromLocalFile(homePath() + "/.local/share/Trash/files/a.png")),
              picture());
    EXPECT_TRUE(waitUntil([&] { return showsColour(dogColour); })) << "the new picture is drawn";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(MediaWindowTest, DeleteRemovesTheLinkAndTrashesThePicture) {
    openNote();
    pressControl(&MDMediaViewController::deleteButton);

    EXPECT_EQ(asked, QStringList{"a.png"});
    EXPECT_TRUE(fileBecomes("# Trip\n\n\n\nThe end.\n")) << readFile(note).toStdString();
    const QString trash = homePath() + "/.local/share/Trash/";
    EXPECT_FALSE(QFile::exists(notesFolder() + "/media/a.png"));
    EXPECT_EQ(readFile(QUrl::fromLocalFile(trash + "files/a.png")), picture());
    const QByteArray record = readFile(QUrl::fromLocalFile(trash + "info/a.png.trashinfo"));
    EXPECT_TRUE(record.contains("[Trash Info]")) << record.constData();
    EXPECT_TRUE(record.contains("media/a.png")) << record.constData();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Picture links to a device, a pipe, a file of a gigabyte and a folder: each
// widget becomes a drop zone that says why, at once, while the picture beside
// them still shows and the note takes typing; no decoding is left waiting.
TEST_F(MediaWindowTest, LinksToWhatIsNoPictureFileShowWhyAndHoldNothingUp) {
    const QString media = notesFolder() + "/media/";
    ASSERT_EQ(::mkfifo(QFile::encodeName(media + "pipe.png").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(media + "folder.png"));
    {
        QFile huge(media + "huge.png");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(1LL << 30));
    }
    const QString links = "Links\n\n![cat](media/a.png)\n\n![zero](/dev/zero)\n\n"
                          "![pipe](media/pipe.png)\n\n![huge](media/huge.png)\n\n"
                          "![folder](media/folder.png)\n";
    launch({writeFile("Documents/Quillmar/Links.md", links.toUtf8())});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == links; }));
    text = pane.shownNote()->textView();

    const std::pair<QString, QString> refusals[] = {
        {"/dev/zero", "Not a regular file"},
        {"media/pipe.png", "Not a regular file"},
        {"media/huge.png", "Larger than 64 MiB"},
        {"media/folder.png", "A folder, not a file"},
    };
    for (const auto& [link, reason] : refusals) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_TRUE(waitUntil([&, link = link, reason = reason] {
            for (MediaWidgetController* widget : text->mediaViews) {
                auto* shown = qobject_cast<MDMediaViewController*>(widget);
                if (shown && shown->options() && shown->options()->urlString == link)
                    return shown->isDropZone() && shown->statusLabel()->text() == reason &&
                           shown->statusLabel()->isVisible();
            }
            return false;
        }));
    }
    EXPECT_TRUE(waitUntil([&] { return showsColour(pictureColor); }));

    // The desktop activates a window that opens.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    clickText(text, links.indexOf("\n"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
    QTest::keyClick(window().windowHandle(), Qt::Key_A);
    EXPECT_TRUE(waitUntil([&] { return text->string() == "Linksa" + links.mid(5); }));
    EXPECT_TRUE(MDMediaDecoder::pool().waitForDone(hangGuardMs));
}

// A picture file past the size limit, chosen in the sidebar, is previewed as
// its icon and name instead of being read whole.
TEST_F(MediaWindowTest, APictureFilePastTheSizeLimitPreviewsAsItsIcon) {
    const QUrl big = writeFile("Documents/Quillmar/big.png", picture());
    ASSERT_TRUE(QFile::resize(big.toLocalFile(), mediaBytesLimit + 1));
    launch();
    SpaceOutline& outline = app().spaceOutline();
    const auto rowOfPicture = [&] {
        for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
            const auto identifier = outline.selectionIdentifier(index);
            if (identifier && identifier->path == standardizedPath(big) &&
                outline.visualRect(index).isValid())
                return index;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(waitUntil([&] { return rowOfPicture().isValid(); }));
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    QTest::mouseClick(
        window().windowHandle(), Qt::LeftButton, {},
        outline.viewport()->mapTo(&window(), outline.visualRect(rowOfPicture()).center()));

    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    EXPECT_EQ(preview()->shownKind(), FilePreviewKind::other);
    EXPECT_NE(qobject_cast<FileIconPreviewWidget*>(preview()->contentView()), nullptr);
}

// A PDF larger than any picture that is read whole shows its first page in
// the note that links it and all its pages in the sidebar's preview.
TEST_F(MediaWindowTest, APdfPastThePictureSizeLimitShowsInTheNoteAndThePreview) {
    const QString pdf = notesFolder() + "/media/big.pdf";
    ASSERT_TRUE(MediaFixtures::writeSparsePdf(pdf, mediaBytesLimit + 1024 * 1024));
    ASSERT_GT(QFileInfo(pdf).size(), mediaBytesLimit);
    const QString linked = "Report\n\n![](media/big.pdf)\n";
    launch({writeFile("Documents/Quillmar/Report.md", linked.toUtf8())});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == linked; }));
    text = pane.shownNote()->textView();
    ASSERT_TRUE(waitUntil([&] { return shownMedia(MDMediaKind::pdf) != nullptr; }));
    EXPECT_EQ(shownMedia(MDMediaKind::pdf)->mediaFrame().size(), QSizeF(200, 100));

    app().spaceOutline().revealItem(QUrl::fromLocalFile(pdf));
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    EXPECT_EQ(preview()->shownKind(), FilePreviewKind::pdf);
    auto* pages = qobject_cast<PdfPreviewWidget*>(preview()->contentView());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 1);
}

// A large file that is not text, chosen in the sidebar, shows its icon once
// its first bytes have told so. One without a zero byte to stop at was read
// and decoded whole first.
TEST_F(MediaWindowTest, ALargeBinaryShowsItsIconOnceItsFirstBytesAreRead) {
    constexpr qint64 megabyte = 1024 * 1024;
    // Large enough that half of it stands well above the pages that showing
    // the preview touches, which the sanitizers' build multiplies.
    constexpr qint64 blobSize = 96 * megabyte;
    const QUrl blob = writeFile("Documents/Quillmar/media/blob.bin", QByteArray(blobSize, '\x81'));
    // A small one first, so that what the first preview sets up is in.
    const QUrl small = writeFile("Documents/Quillmar/media/small.bin", "\x81\x82");
    launch();
    qint64 before = 0;
    for (const QUrl& url : {small, blob}) {
        before = bytesTakenIn(IoScope::process);
        app().spaceOutline().revealItem(url);
        ASSERT_TRUE(waitUntil([&] { return preview() && preview()->previewItem() == url; }));
        EXPECT_EQ(preview()->shownKind(), FilePreviewKind::other);
        EXPECT_NE(qobject_cast<FileIconPreviewWidget*>(preview()->contentView()), nullptr);
    }
    EXPECT_LT(bytesTakenIn(IoScope::process) - before, blobSize / 2);
}

// A damaged or half-downloaded PDF makes its reader look for its objects in
// every byte, which for a large one took seconds on the main thread when the
// sidebar chose it. Each shows "Loading PDF" while it loads off the main
// thread, of which a damaged one reads a bounded part, then its pages or its
// icon.
TEST_F(MediaWindowTest, ALargePdfLoadsBehindALabelReadingABoundedPartOfADamagedOne) {
    constexpr qint64 megabyte = 1024 * 1024;
    const QString media = notesFolder() + "/media/";
    const QString junk = writeFile("Documents/Quillmar/media/junk.pdf", "%PDF-1.7\n").toLocalFile();
    ASSERT_TRUE(QFile::resize(junk, 400 * megabyte));
    ASSERT_TRUE(MediaFixtures::writeSparsePdf(media + "partial.pdf", 300 * megabyte));
    ASSERT_TRUE(QFile::resize(media + "partial.pdf", 200 * megabyte));
    ASSERT_TRUE(MediaFixtures::writeSparsePdf(media + "valid.pdf", 300 * megabyte));
    const struct {
        QString path;
        FilePreviewKind shown;
    } cases[] = {
        {junk, FilePreviewKind::other},
        {media + "partial.pdf", FilePreviewKind::other},
        {media + "valid.pdf", FilePreviewKind::pdf},
    };
    launch();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path.toStdString());
        const QUrl url = QUrl::fromLocalFile(item.path);
        BackgroundPoolGate gate(MDMediaDecoder::pool());
        app().spaceOutline().revealItem(url);
        FilePreviewView* loading = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto* shown =
                qobject_cast<GenericFileViewController*>(app().mainViewController().shownChild());
            loading = shown ? shown->previewView() : nullptr;
            return loading && loading->previewItem() == url && loading->isLoading();
        }));
        auto* label = qobject_cast<QLabel*>(loading->contentView());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Loading PDF");
        EXPECT_TRUE(waitUntil([&] { return label->isVisible(); }));
        EXPECT_EQ(loading->shownKind(), std::nullopt);

        const qint64 readBefore = bytesRead("/proc/self/io");
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return preview() == loading && !loading->isLoading(); }));
        EXPECT_EQ(loading->shownKind(), item.shown);
        // A bounded part: well under half of the smallest damaged file.
        EXPECT_LT(bytesRead("/proc/self/io") - readBefore, 80 * megabyte);
    }
    auto* pages = qobject_cast<PdfPreviewWidget*>(preview()->contentView());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 1);
}

} // namespace
} // namespace quillmar::test
