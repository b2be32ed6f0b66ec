/*
 * Exercises the controller that shows a file either in a preview view or, when there is nothing to
 * preview, as a centred message, with a fade strip above both. It keeps two pieces of state, the
 * file model and the last recorded modification date. showPreview() chooses between preview and
 * message, while reloadIfFileChanged() compares the recorded date with the one on disk and at most
 * refreshes a preview already shown. The tests set model and date before showing, since later
 * change checks are measured against that date.
 */
#include "PreviewSamples.h"
#include "documents/FilePreviewView.h"
#include "documents/GenericFileViewController.h"
#include "documents/TextPreviewWidget.h"
#include "storage/FileModel.h"
#include "storage/SystemService.h"
#include "support/TestSupport.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/ThemeService.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

std::shared_ptr<FileModel> fileModel(const QString& path) {
    return FileModel::create(QUrl::fromLocalFile(path));
}

// Gives the file a chosen date, so that tests don't depend on how finely the file system records
// time. It returns void because ASSERT needs that; a failure leaves this helper only, and the
// calling test runs on.
void setModificationTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    // ReadWrite leaves the content alone, whereas WriteOnly by itself would empty the file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Gives an empty string when the content is not a text preview. There must be a preview view, as
// it is used without a check.
QString shownText(const GenericFileViewController& controller) {
    auto* text = qobject_cast<TextPreviewWidget*>(controller.previewView()->contentView());
    return text ? text->toPlainText() : QString();
}

class GenericFileViewControllerTests : public testing::Test {
protected:
    // Shows the file the way the main pane does: model and date first.
    void show(const QString& path) {
        controller.setFileModel(fileModel(path));
        // For a missing file this records an absent date, which later counts as unchanged as long
        // as the file stays away.
        controller.setModifiedDate(SystemService::modificationDate(QUrl::fromLocalFile(path)));
        controller.showPreview(*controller.fileModel());
        laidOut();
    }

    // Shown at 400 x 300; the parts just added appear with the next event
    // loop pass, the fade strip last.
    void laidOut() {
        QWidget* pane = controller.view();
        pane->resize(400, 300);
        pane->show();
        // Also passes when there is no strip at all, so a pane without one does not run into the
        // timeout.
        ASSERT_TRUE(test::waitUntil(
            [this] { return !controller.topFadeView() || controller.topFadeView()->isVisible(); }));
    }

    // The fade strip is the topmost child, along the whole top edge.
    void expectFadeOnTop() {
        QWidget* pane = controller.view();
        ASSERT_NE(controller.topFadeView(), nullptr);
        // Qt stacks sibling widgets in the order of the child list, so the last child lies on top.
        EXPECT_EQ(pane->children().last(), controller.topFadeView());
        EXPECT_EQ(controller.topFadeView()->geometry(),
                  QRect(0, 0, 400, GenericFileViewController::topFadeHeight));
        // The pane is shown several times within one test; the strip must not pile up with each
        // showing.
        EXPECT_EQ(pane->findChildren<EdgeTopFadeContainerView*>().size(), 1);
    }

    TemporaryFolder folder;
    GenericFileViewController controller;
};

TEST_F(GenericFileViewControllerTests, PreviewsFilesThatExistUnderTheFade) {
    const struct {
        QString path;
        FilePreviewKind kind;
    } cases[] = {
        {test::writePng(folder.filePath("a.png")), FilePreviewKind::image},
        {test::writePdf(folder.filePath("b.pdf")), FilePreviewKind::pdf},
        {folder.write(QStringLiteral("c.txt"), "words"), FilePreviewKind::text},
        {folder.write(QStringLiteral("d.bin"), QByteArray("\0\xFF", 2)), FilePreviewKind::other},
    };
    // One controller goes through all the rows, so each file after the first also tests the change
    // from the kind before it.
    for (const auto& item : cases) {
        show(item.path);
        ASSERT_NE(controller.previewView(), nullptr) << item.path.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return !controller.previewView()->isLoading(); }));
        EXPECT_EQ(controller.previewView()->previewItem(), QUrl::fromLocalFile(item.path));
        EXPECT_EQ(controller.previewView()->shownKind(), item.kind) << item.path.toStdString();
        // The preview fills the whole pane and runs beneath the strip instead of starting below
        // it.
        EXPECT_EQ(controller.previewView()->geometry(), controller.view()->rect());
        EXPECT_EQ(controller.fallbackView(), nullptr);
        expectFadeOnTop();
    }
}

TEST_F(GenericFileViewControllerTests, MissingFilesAndFoldersGetThePlaceholder) {
    // A folder with an image's name: the extension alone must not bring up a preview.
    QDir(folder.path()).mkdir(QStringLiteral("folder.png"));
    for (const QString& path : {folder.filePath("gone.png"), folder.filePath("folder.png")}) {
        // Each round starts from a real preview, so the placeholder has to replace something and
        // the old view has to be deleted.
        show(test::writePng(folder.filePath("before.png")));
        QPointer<FilePreviewView> before = controller.previewView();
        show(path);
        EXPECT_TRUE(before.isNull()) << path.toStdString();
        EXPECT_EQ(controller.previewView(), nullptr);
        ASSERT_NE(controller.fallbackView(), nullptr);
        auto* label = controller.fallbackView()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Preview is not available for this file."));
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
        // The label may sit inside nested widgets, so its corner is mapped to pane coordinates
        // before comparing.
        const QRect shown(label->mapTo(controller.view(), QPoint()), label->size());
        EXPECT_GE(shown.left(), 24);
        // QRect::right() is left + width - 1: a label 352 wide starting at 24 ends at 375, inside
        // the limit of 376.
        EXPECT_LE(shown.right(), 400 - 24);
        // Half of the pane's height of 300, with one pixel allowed for rounding.
        EXPECT_NEAR(shown.center().y(), 150, 1);
        expectFadeOnTop();
    }
}

TEST_F(GenericFileViewControllerTests, LoadingTheViewShowsTheFileModelSetBefore) {
    const QString path = folder.write(QStringLiteral("early.txt"), "early");
    // Only the model is set here, with no showPreview() call. Asking for view() inside laidOut()
    // loads the view, and that alone must bring up the file.
    controller.setFileModel(fileModel(path));
    ASSERT_FALSE(controller.isViewLoaded());
    laidOut();
    ASSERT_NE(controller.previewView(), nullptr);
    EXPECT_EQ(shownText(controller), QStringLiteral("early"));
    expectFadeOnTop();
}

TEST_F(GenericFileViewControllerTests, PaintsThePaneInTheContentBackground) {
    laidOut();
    EXPECT_EQ(controller.view()->palette().color(QPalette::Window),
              ThemeService::shared().color(ThemeColorKey::commonBackground));
}

TEST_F(GenericFileViewControllerTests, ChangeCheckWithoutFileModelDoesNothing) {
    // An arbitrary date. With no model there is no file to compare it with, so the check must
    // leave it alone and not clear it.
    const FileTime recorded{12, 34};
    controller.setModifiedDate(recorded);
    controller.reloadIfFileChanged();
    EXPECT_EQ(controller.modifiedDate(), recorded);
}

TEST_F(GenericFileViewControllerTests, ChangeCheckRefreshesOnlyWhenTheDateDiffers) {
    const QString path = folder.write(QStringLiteral("t.txt"), "old");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    setModificationTime(path, stamp);
    show(path);
    const std::optional<FileTime> shownDate = controller.modifiedDate();
    ASSERT_TRUE(shownDate);

    // Same date: new content stays unseen.
    folder.write(QStringLiteral("t.txt"), "new");
    // Writing gave the file a new date. Setting the old one back hides the change; otherwise the
    // check would refresh and "old" would be gone.
    setModificationTime(path, stamp);
    controller.reloadIfFileChanged();
    EXPECT_EQ(shownText(controller), QStringLiteral("old"));
    EXPECT_EQ(controller.modifiedDate(), shownDate);

    // Another date: recorded, and the preview reads the file again.
    setModificationTime(path, stamp.addSecs(60));
    controller.reloadIfFileChanged();
    EXPECT_EQ(shownText(controller), QStringLiteral("new"));
    EXPECT_EQ(controller.modifiedDate(),
              SystemService::modificationDate(QUrl::fromLocalFile(path)));
    EXPECT_NE(controller.modifiedDate(), shownDate);

    // The date became unreadable: that is a change too; the preview keeps
    // what it showed until the next showPreview().
    QFile::remove(path);
    controller.reloadIfFileChanged();
    EXPECT_EQ(controller.modifiedDate(), std::nullopt);
    EXPECT_EQ(shownText(controller), QStringLiteral("new"));
    // The check above left the old text in place; showing the same model again finds no file and
    // swaps in the placeholder.
    controller.showPreview(*controller.fileModel());
    EXPECT_EQ(controller.previewView(), nullptr);
    EXPECT_NE(controller.fallbackView(), nullptr);
}

TEST_F(GenericFileViewControllerTests, ChangeCheckOnThePlaceholderOnlyRecordsTheDate) {
    const QString path = folder.filePath("later.txt");
    show(path);
    ASSERT_EQ(controller.modifiedDate(), std::nullopt);
    // Kept to prove further down that the very same placeholder is still shown.
    QWidget* placeholder = controller.fallbackView();

    // Both absent: nothing changes.
    controller.reloadIfFileChanged();
    EXPECT_EQ(controller.modifiedDate(), std::nullopt);

    folder.write(QStringLiteral("later.txt"), "now here");
    // The date goes from absent to present, which is recorded as a change. The placeholder stays
    // even though the file could now be previewed, because the check does not choose the view
    // anew.
    controller.reloadIfFileChanged();
    EXPECT_EQ(controller.modifiedDate(),
              SystemService::modificationDate(QUrl::fromLocalFile(path)));
    EXPECT_NE(controller.modifiedDate(), std::nullopt);
    EXPECT_EQ(controller.fallbackView(), placeholder);
    EXPECT_EQ(controller.previewView(), nullptr);
}

TEST_F(GenericFileViewControllerTests, MovedFileIsShownAtItsNewPlace) {
    const QString oldPath = folder.write(QStringLiteral("old.txt"), "moved text");
    show(oldPath);
    const QString newPath = folder.filePath("new.txt");
    ASSERT_TRUE(QFile::rename(oldPath, newPath));
    // The model object stays the same and only its URL changes. The date and the preview are then
    // brought up to date by hand, in the same order as in show().
    controller.fileModel()->setUrl(QUrl::fromLocalFile(newPath));
    controller.setModifiedDate(SystemService::modificationDate(QUrl::fromLocalFile(newPath)));
    controller.showPreview(*controller.fileModel());
    EXPECT_EQ(controller.previewView()->previewItem(), QUrl::fromLocalFile(newPath));
    EXPECT_EQ(shownText(controller), QStringLiteral("moved text"));
}

} // namespace
} // namespace quillmar
