/*
 * Feeds the file preview view with small files written to a temporary folder and checks which kind
 * of content it settles on, then tests the image and text widgets alone. A test hands over a URL,
 * waits for isLoading() to turn false where a PDF or a failed decode is involved, and then reads
 * shownKind() and contentView(). Replacing the item replaces the content widget, so pointers taken
 * from contentView() must be fetched again after a new item is set.
 */
#include "PreviewSamples.h"
#include "documents/FileIconPreviewWidget.h"
#include "documents/FilePreviewView.h"
#include "documents/ImagePreviewWidget.h"
#include "documents/MediaPreviewWidget.h"
#include "documents/PdfPreviewWidget.h"
#include "documents/TextPreviewWidget.h"
#include "support/TestSupport.h"
#include "theme/DynamicThemeColor.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

class FilePreviewViewTests : public testing::Test {
protected:
    // Declared before the view, so it is destroyed after it: the files are still there while the
    // view lets go of them.
    TemporaryFolder folder;
    FilePreviewView view;
};

TEST_F(FilePreviewViewTests, ShowsEachKindWithItsOwnContent) {
    view.setPreviewItem(fileUrl(test::writePng(folder.filePath("a.png"), {6, 3})));
    EXPECT_EQ(view.shownKind(), FilePreviewKind::image);
    // The cast yields null for another widget class, and the ASSERT after it ends the test before
    // that null is used.
    auto* image = qobject_cast<ImagePreviewWidget*>(view.contentView());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image().size(), QSize(6, 3));

    view.setPreviewItem(fileUrl(test::writePdf(folder.filePath("d.pdf"), 2)));
    // Only the PDF is waited for. The image, text and sound checks read the result at once, so
    // they also require those kinds to be in place when setPreviewItem() returns.
    ASSERT_TRUE(test::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.shownKind(), FilePreviewKind::pdf);
    auto* pdf = qobject_cast<PdfPreviewWidget*>(view.contentView());
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->pageCount(), 2);

    view.setPreviewItem(fileUrl(folder.write(QStringLiteral("t.txt"), "first line\n")));
    EXPECT_EQ(view.shownKind(), FilePreviewKind::text);
    auto* text = qobject_cast<TextPreviewWidget*>(view.contentView());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first line\n"));
    EXPECT_TRUE(text->isReadOnly());

    view.setPreviewItem(fileUrl(test::writeWav(folder.filePath("s.wav"))));
    EXPECT_EQ(view.shownKind(), FilePreviewKind::media);
    auto* media = qobject_cast<MediaPreviewWidget*>(view.contentView());
    ASSERT_NE(media, nullptr);
    // Showing a sound must not start playing it.
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::StoppedState);

    // Only the latest content remains.
    EXPECT_EQ(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(FilePreviewViewTests, ContentThatCannotBeDecodedFallsBackToTheIcon) {
    // Both files hold plain words under an image or PDF name. The expected end is the icon, not a
    // text preview of those words.
    for (const char* name : {"fake.png", "fake.pdf"}) {
        view.setPreviewItem(fileUrl(folder.write(QString::fromUtf8(name), "not really")));
        ASSERT_TRUE(test::waitUntil([&] { return !view.isLoading(); })) << name;
        EXPECT_EQ(view.shownKind(), FilePreviewKind::other) << name;
        EXPECT_NE(qobject_cast<FileIconPreviewWidget*>(view.contentView()), nullptr) << name;
    }
}

TEST_F(FilePreviewViewTests, IconViewNamesTheFileAndOpensItWithTheDesktop) {
    QList<QUrl> opened;
    // Takes the place of the desktop call, so the click records the URL here instead of launching
    // a program.
    view.setDefaultApplicationOpener([&](const QUrl& url) { opened.append(url); });
    // The length is passed because the data starts with a zero byte; without it the array would
    // end there and the file would be empty.
    const QString path = folder.write(QStringLiteral("archive.bin"), QByteArray("\0\1\2", 3));
    view.setPreviewItem(fileUrl(path));
    auto* icon = qobject_cast<FileIconPreviewWidget*>(view.contentView());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->nameLabel()->text(), QStringLiteral("archive.bin"));
    EXPECT_EQ(icon->openButton()->text(), QStringLiteral("Open with Default Application"));
    icon->openButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{fileUrl(path)});
}

TEST_F(FilePreviewViewTests, RefreshShowsTheNewContentButKeepsAFileThatIsGone) {
    const QString path = folder.write(QStringLiteral("t.txt"), "old");
    view.setPreviewItem(fileUrl(path));
    folder.write(QStringLiteral("t.txt"), "new");
    view.refreshPreviewItem();
    auto* text = qobject_cast<TextPreviewWidget*>(view.contentView());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("new"));

    // The same name now holds an image: the kind follows the content.
    test::writePng(path);
    view.refreshPreviewItem();
    EXPECT_EQ(view.shownKind(), FilePreviewKind::image);

    QFile::remove(path);
    // Taken after the file is removed but before the refresh, so an equal pointer afterwards means
    // the old content widget was kept.
    QWidget* shown = view.contentView();
    view.refreshPreviewItem();
    EXPECT_EQ(view.contentView(), shown);
    EXPECT_EQ(view.shownKind(), FilePreviewKind::image);
}

TEST_F(FilePreviewViewTests, ClosingEndsThePreview) {
    view.setPreviewItem(fileUrl(test::writeWav(folder.filePath("s.wav"))));
    // A QPointer turns null when its object is deleted. No event loop runs between closing and the
    // check, so the widget has to be gone by the time closePreview() returns.
    QPointer<QWidget> media = view.contentView();
    view.closePreview();
    EXPECT_TRUE(media.isNull());
    EXPECT_EQ(view.contentView(), nullptr);
    EXPECT_EQ(view.shownKind(), std::nullopt);
}

TEST(ImagePreviewWidgetTests, CentresImagesAndShrinksOnlyThoseTooLarge) {
    // Expected places in a 100 x 100 widget. The 10 x 6 image keeps its size, at (100 - 10) / 2 =
    // 45 and (100 - 6) / 2 = 47. The 400 x 100 one shrinks to a quarter, 100 x 25, with 75 / 2
    // rounded down to 37 above it. The 50 x 200 one is halved to 25 x 100, with 37 to its left.
    const struct {
        QSize image;
        QRect expected;
    } cases[] = {
        {{10, 6}, {45, 47, 10, 6}},
        {{400, 100}, {0, 37, 100, 25}},
        {{50, 200}, {37, 0, 25, 100}},
    };
    for (const auto& item : cases) {
        QImage image(item.image, QImage::Format_RGB32);
        ImagePreviewWidget widget(image);
        widget.resize(100, 100);
        EXPECT_EQ(widget.imageRect(), item.expected) << item.image.width();
    }
}

TEST(TextPreviewWidgetTests, WrapsLinesUnlessOneIsTooLongToWrapQuickly) {
    // One character over the limit, while the next string is exactly at it and must still wrap.
    const QString longLine(TextPreviewWidget::longestWrappedLine + 1, u'x');
    const QString longest(TextPreviewWidget::longestWrappedLine, u'x');
    EXPECT_EQ(TextPreviewWidget(QStringLiteral("short\n") + longest).lineWrapMode(),
              QPlainTextEdit::WidgetWidth);
    // A single long line between short ones turns wrapping off for the whole text, as the mode
    // belongs to the widget and not to a line.
    EXPECT_EQ(TextPreviewWidget(QStringLiteral("short\n") + longLine + QStringLiteral("\nshort"))
                  .lineWrapMode(),
              QPlainTextEdit::NoWrap);
}

TEST(TextPreviewWidgetTests, ShowsTheThemeTextColourOverThePane) {
    TextPreviewWidget text(QStringLiteral("words"));
    EXPECT_EQ(text.palette().color(QPalette::Text), resolvedColor(DynamicThemeColor::themeText));
    // Fully transparent, so the pane behind the text shows through.
    EXPECT_EQ(text.palette().color(QPalette::Base).alpha(), 0);
}

} // namespace
} // namespace quillmar
