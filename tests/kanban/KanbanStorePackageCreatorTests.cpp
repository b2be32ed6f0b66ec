/*
 * Checks board creation through the installed KanbanPackageCreator, once by way of SystemService
 * and once by calling the creator directly. The fixture installs a creator built on its own store_
 * before each test. The results are then checked on disk: a loadable empty package, or an
 * untouched file when the path is taken.
 */
#include "KanbanTestSupport.h"
#include "kanban/KanbanStorePackageCreator.h"
#include "storage/FolderModel.h"
#include "storage/SystemService.h"

#include <QFileInfo>

namespace quillmar {
namespace {

using json = nlohmann::json;

// The note library creating boards through the installed package creator,
// as the application installs it.
class KanbanStorePackageCreatorTest : public test::KanbanStoreTest {
protected:
    KanbanStorePackageCreatorTest() {
        InstalledService<KanbanPackageCreator>::install(
            std::make_shared<KanbanStorePackageCreator>(store_));
    }
    ~KanbanStorePackageCreatorTest() override {
        // The installation is made through a static call, so without this it would outlast the
        // fixture and reach later tests.
        InstalledService<KanbanPackageCreator>::install(nullptr);
    }
};

TEST_F(KanbanStorePackageCreatorTest, NewBoardFromTheNoteLibraryIsARealPackage) {
    const auto folder = FolderModel::create(QUrl::fromLocalFile(folder_.path()), {}, false, false);

    const QUrl package = SystemService::createKanbanIn(*folder)->url();

    EXPECT_EQ(package.toLocalFile(), folder_.filePath("Untitled.kanban"));
    EXPECT_TRUE(QFileInfo(folder_.filePath("Untitled.kanban/boards")).isDir());
    EXPECT_EQ(test::readJson(folder_.filePath("Untitled.kanban/main.json")),
              json({{"boardOrder", json::array()}}));
    const auto board = store_.loadBoard(package, std::nullopt);
    ASSERT_TRUE(board) << board.error().description().toStdString();
    // A board text has one line per column, so an empty text means a board without columns.
    EXPECT_EQ(test::describe(*board), "");
}

TEST_F(KanbanStorePackageCreatorTest, RefusesAnExistingItemWithTheStoresDescription) {
    const QUrl taken = QUrl::fromLocalFile(folder_.write("Taken.kanban", "not a board"));

    const auto created = InstalledService<KanbanPackageCreator>::get()->createPackage(taken);

    ASSERT_FALSE(created);
    EXPECT_TRUE(created.error().contains(taken.toLocalFile())) << created.error().toStdString();
    // A refused creation must leave the bytes of the existing file alone.
    EXPECT_EQ(folder_.read("Taken.kanban"), "not a board");
}

} // namespace
} // namespace quillmar
