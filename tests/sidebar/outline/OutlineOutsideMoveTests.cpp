// Another program moves the selected file, and the outline reloads before the
// move is reported to it (a reload on activation, say).
#include "OutlineFixture.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"

#include <QFile>
#include <QItemSelectionModel>

namespace quillmar::test {
namespace {

// Splits one outside move into its two halves, the rename with a plain reload and then the report
// naming both paths, so that a test can act between them.
class OutlineOutsideMoveTest : public OutlineTest {
protected:
    // Moves the file on disk and lets the outline reload without knowing.
    void moveUnreported(const QString& from, const QString& to) {
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here.
        ASSERT_TRUE(QFile::rename(sourcePath(from), sourcePath(to)));
        // Posted without user info, so this update says nothing of which file went where.
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
        ASSERT_TRUE(waitUntil([&] { return rowAt(sourcePath(to)).isValid(); }));
    }

    static void reportMove(const QString& from, const QString& to) {
        NotificationCenter::defaultCenter().post(
            Notification{QString(notifications::sourceListUpdated), QVariant(),
                         fileMovedUserInfo(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to))});
    }
};

TEST_F(OutlineOutsideMoveTest, TheSelectionFollowsAMoveReportedAfterAReload) {
    write(QStringLiteral("plan.md"));
    write(QStringLiteral("Archive/old.md"));
    start();
    outline_->show();
    // rowAt finds only rows that exist. Archive is expanded first so that the moved file can get a
    // row there, which moveUnreported waits for.
    outline_->expand(rowAt(sourcePath("Archive")));
    outline_->selectionModel()->select(rowAt(sourcePath("plan.md")),
                                       QItemSelectionModel::ClearAndSelect);

    moveUnreported("plan.md", "Archive/plan.md");
    reportMove(sourcePath("plan.md"), sourcePath("Archive/plan.md"));
    ASSERT_TRUE(waitUntil(
        [this] { return selectedPaths() == QStringList{sourcePath("Archive/plan.md")}; }));
}

TEST_F(OutlineOutsideMoveTest, ARowChosenMeanwhileStaysTheOnlySelection) {
    write(QStringLiteral("plan.md"));
    write(QStringLiteral("todo.md"));
    write(QStringLiteral("Archive/old.md"));
    start();
    outline_->show();
    outline_->expand(rowAt(sourcePath("Archive")));
    outline_->selectionModel()->select(rowAt(sourcePath("plan.md")),
                                       QItemSelectionModel::ClearAndSelect);

    moveUnreported("plan.md", "Archive/plan.md");
    clickRow(rowAt(sourcePath("todo.md")));
    ASSERT_EQ(selectedPaths(), QStringList{sourcePath("todo.md")});
    // An unchanged selection gives nothing to wait for. This extra file does: once its row exists,
    // the reload after the report has happened, and the check below looks at the state after it
    // rather than before.
    write(QStringLiteral("Archive/later.md"));
    reportMove(sourcePath("plan.md"), sourcePath("Archive/plan.md"));
    // The move's reload shows the file written just before it.
    ASSERT_TRUE(waitUntil([this] { return rowAt(sourcePath("Archive/later.md")).isValid(); }));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("todo.md")});
}

} // namespace
} // namespace quillmar::test
