/*
 * Tests what happens to files on disk when a picture in a note is replaced, deleted or dropped.
 * The widget copies the new file into the note's media folder, asks the view to rewrite the link
 * and, for a file in that folder, may move the old one to the trash. The fixture's fields supply
 * the answers to the dialogs and record which questions were asked, while the view records what
 * was written. Several tests reset those records between steps so that a check sees only the
 * latest action.
 */
#include "MediaFixtures.h"
#include "MediaHostFixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// The freedesktop trash of the test session's home.
QString trashPath(const QString& part) {
    // Under this folder, files/ holds the trashed item and info/ its record, so "files/old.png"
    // names the picture itself.
    return qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share") + "/Trash/" +
           part;
}

class MediaFileFixture : public MediaWidgetFixture {
protected:
    void SetUp() override {
        MediaWidgetFixture::SetUp();
        // The old picture lies in the media folder beside the note, so it may be offered for the
        // trash. The new one lies elsewhere and has to be copied in.
        oldPicture = writeBesideNote("media/old.png", MediaFixtures::image("png", {20, 20}));
        newPicture = folder.write("elsewhere/new.png", MediaFixtures::image("png", {30, 30}));
    }
    QString oldPicture;
    QString newPicture;
};

} // namespace

TEST_F(MediaFileFixture, ReplaceCopiesIntoTheMediaFolderAndOffersToTrashTheOldFile) {
    // Occupies the name the copy would take, which forces the numbered one, new-2.png.
    writeBesideNote("media/new.png", "taken");
    show("![cat|left](media/old.png)\n");
    ASSERT_TRUE(waitForKind(MDMediaKind::image));
    chosenFile = QUrl::fromLocalFile(newPicture);
    // Answers the question about the old file with keeping it; the second half of the test answers
    // the other way.
    trashesReplaced = false;
    widget->replaceMedia();
    EXPECT_EQ(panelsShown, 1);
    EXPECT_EQ(view->writtenPath, "media/new-2.png") << "the next free name";
    EXPECT_TRUE(QFile::exists(folder.filePath("notes/media/new-2.png")));
    EXPECT_EQ(asked, QStringList{"old.png"});
    EXPECT_TRUE(QFile::exists(oldPicture)) << "Keep File";

    // Replacing again and accepting moves the file the link left to the trash.
    asked.clear();
    trashesReplaced = true;
    // Passing the file directly skips the panel. The shown link still names old.png, because the
    // view only records the rewritten path, so the same file is asked about again.
    EXPECT_TRUE(widget->replaceMedia(QUrl::fromLocalFile(newPicture)));
    EXPECT_EQ(asked, QStringList{"old.png"});
    EXPECT_FALSE(QFile::exists(oldPicture));
    EXPECT_TRUE(QFile::exists(trashPath("files/old.png")));
    EXPECT_TRUE(QFile::exists(trashPath("info/old.png.trashinfo")));
}

TEST_F(MediaFileFixture, ARefusedRewriteOffersNothingAndTrashesNothing) {
    show("![cat](media/old.png)\n");
    view->acceptsRewrites = false;
    trashesReplaced = true;
    // Replacing rewrites the link first and asks about the old file afterwards, so a refused
    // rewrite leads to no question.
    EXPECT_FALSE(widget->replaceMedia(QUrl::fromLocalFile(newPicture)));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QFile::exists(oldPicture));

    deletionChoice = MDMediaDialogs::DeletionChoice::moveToTrash;
    // Deleting goes the other way round: the choice is asked for first, then the link is removed
    // and the file trashed. The question is therefore recorded although the rewrite fails and the
    // file stays.
    widget->deleteMedia();
    EXPECT_EQ(asked, QStringList{"old.png"});
    EXPECT_TRUE(QFile::exists(oldPicture)) << "the link still points at it";
}

TEST_F(MediaFileFixture, ReplacingALinkOutsideTheMediaFolderAsksNothing) {
    // Beside the note but not in its media folder, so the widget does not treat the file as its
    // own to remove.
    writeBesideNote("loose.png", MediaFixtures::image("png", {5, 5}));
    show("![](loose.png)\n");
    EXPECT_TRUE(widget->replaceMedia(QUrl::fromLocalFile(newPicture)));
    EXPECT_EQ(view->writtenPath, "media/new.png");
    EXPECT_TRUE(asked.isEmpty());

    // A copy that fails shows the reason and leaves the link alone.
    view->writtenPath.reset();
    // The source does not exist, so the copy fails before the link is touched. The path was reset
    // above to make the last check tell.
    EXPECT_FALSE(widget->replaceMedia(QUrl::fromLocalFile(folder.filePath("none.png"))));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(view->writtenPath.has_value());
}

TEST_F(MediaFileFixture, DeleteTrashesAManagedFileOnlyWhenAskedTo) {
    show("![cat](media/old.png)\n");
    deletionChoice = MDMediaDialogs::DeletionChoice::cancel;
    widget->deleteMedia();
    // Cancelling must not even write an unchanged text.
    EXPECT_FALSE(view->writtenText.has_value());

    deletionChoice = MDMediaDialogs::DeletionChoice::removeReference;
    widget->deleteMedia();
    // The link was the whole line, so removing it leaves an empty text.
    EXPECT_EQ(view->writtenText, "");
    EXPECT_TRUE(QFile::exists(oldPicture));

    // Clears the empty text written by the previous choice; otherwise the next check could pass
    // without a rewrite.
    view->writtenText.reset();
    deletionChoice = MDMediaDialogs::DeletionChoice::moveToTrash;
    widget->deleteMedia();
    EXPECT_EQ(view->writtenText, "");
    EXPECT_FALSE(QFile::exists(oldPicture));
    EXPECT_TRUE(QFile::exists(trashPath("files/old.png")));
    QFile info(trashPath("info/old.png.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray record = info.readAll();
    EXPECT_TRUE(record.contains("[Trash Info]")) << record.constData();
    EXPECT_TRUE(record.contains("old.png")) << record.constData();

    // A file outside the media folder is never offered for the trash.
    asked.clear();
    writeBesideNote("loose.png", MediaFixtures::image("png", {5, 5}));
    show("![](loose.png)\n");
    // The choice is still set to the trash from above, so the empty list shows that the dialog was
    // not reached. The reference is removed all the same.
    widget->deleteMedia();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(view->writtenText, "");
}

TEST_F(MediaFileFixture, ADropZoneTakesTheFirstDroppedMediaFile) {
    show("![gone](media/missing.png)\n");
    ASSERT_TRUE(widget->isDropZone());
    // Sends the event straight to the view, and sendEvent returns after it is handled, so the
    // local mime data outlives its use.
    const auto dragEnter = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent event(mediaView().mediaFrame().center().toPoint(), Qt::CopyAction, &data,
                              Qt::LeftButton, {});
        QCoreApplication::sendEvent(&mediaView(), &event);
        return event.isAccepted();
    };
    const QString text = folder.write("elsewhere/notes.txt", "words");
    // Asks the widget which file it would take, without going through an event.
    const auto dropped = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        return widget->mediaFileURL(&data);
    };
    EXPECT_EQ(dropped({QUrl::fromLocalFile(text)}), std::nullopt);
    // The text file comes first and is passed over, not taken as a reason to refuse the whole
    // drop.
    EXPECT_EQ(dropped({QUrl::fromLocalFile(text), QUrl::fromLocalFile(newPicture)}),
              QUrl::fromLocalFile(newPicture));
    EXPECT_TRUE(dragEnter({QUrl::fromLocalFile(newPicture)}));

    // Shared with the refused drop at the end, so both events carry the same files and only the
    // state of the widget differs.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(newPicture)});
    QDropEvent drop(mediaView().mediaFrame().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&mediaView(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(view->writtenPath, "media/new.png");
    EXPECT_TRUE(asked.isEmpty()) << "the missing file is not offered for the trash";
    // A successful drop also clears the note of the address that failed to load.
    EXPECT_FALSE(widget->failedURLString().has_value());

    // Clicking a drop zone opens the file panel; shown media refuses drops.
    show("![gone](media/missing.png)\n");
    widget->handleMouseDown(mediaView().mediaFrame().center());
    EXPECT_EQ(panelsShown, 1);
    show("![cat](media/old.png)\n");
    // The widget has to have the picture loaded, since it is shown media that turns drops away.
    ASSERT_TRUE(waitForKind(MDMediaKind::image));
    view->writtenPath.reset();
    QDropEvent refused(mediaView().mediaFrame().center(), Qt::CopyAction, &data, Qt::LeftButton,
                       {});
    QCoreApplication::sendEvent(&mediaView(), &refused);
    EXPECT_FALSE(view->writtenPath.has_value()) << "shown media takes no drop";
}
