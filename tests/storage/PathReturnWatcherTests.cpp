#include "storage/PathReturnWatcher.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;
using test::waitUntil;

// A note deleted or moved away comes back: restored beside where it was,
// moved back from elsewhere, or with its folder made again; or the file a
// note that is a link leads to is restored (the link alone, left where
// nothing is, is no note back). The owner hears of it once, when the note is
// there, and not of other names that appear.
TEST(PathReturnWatcher, TellsOnceWhenSomethingIsAtThePathAgain) {
    struct Row {
        const char* name;
        std::function<void(const TemporaryFolder& folder)> goAway;
        std::function<void(const TemporaryFolder& folder)> comeBack;
        bool throughLink = false;
    };
    const auto remove = [](const TemporaryFolder& folder) {
        ASSERT_TRUE(QFile::remove(folder.filePath("Notes/Plan.md")));
    };
    const Row rows[] = {
        {"restored", remove,
         [](const TemporaryFolder& folder) { folder.write("Notes/Plan.md", "# Plan\n"); }},
        {"moved back",
         [](const TemporaryFolder& folder) {
             ASSERT_TRUE(QFile::rename(folder.filePath("Notes/Plan.md"),
                                       folder.filePath("Plan (away).md")));
         },
         [](const TemporaryFolder& folder) {
             ASSERT_TRUE(QFile::rename(folder.filePath("Plan (away).md"),
                                       folder.filePath("Notes/Plan.md")));
         }},
        {"its folder made again",
         [](const TemporaryFolder& folder) {
             ASSERT_TRUE(QDir(folder.filePath("Notes")).removeRecursively());
         },
         [](const TemporaryFolder& folder) { folder.write("Notes/Plan.md", "# Plan\n"); }},
        {"the file its link leads to, restored", remove,
         [](const TemporaryFolder& folder) { folder.write("Notes/Plan.md", "# Plan\n"); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        QString path = folder.write("Notes/Plan.md", "# Plan\n");
        if (row.throughLink) {
            path = folder.filePath("Links/Plan.md");
            ASSERT_TRUE(QDir(folder.path()).mkdir("Links"));
            ASSERT_TRUE(QFile::link("../Notes/Plan.md", path));
        }
        row.goAway(folder);
        int calls = 0;
        bool wasThere = false;
        PathReturnWatcher watcher([&] {
            ++calls;
            wasThere = QFileInfo::exists(path);
        });
        // A second wait, on a name made last, ends once what came before it
        // was handled.
        const auto waitForWhatCameBefore = [&](const QString& name) {
            bool sentinel = false;
            PathReturnWatcher second([&] { sentinel = true; });
            second.watch(folder.filePath(name));
            folder.write(name, "last\n");
            return waitUntil([&] { return sentinel; });
        };
        watcher.watch(path);
        folder.write("Notes/Other.md", "other\n");
        folder.write("Plan.md", "not the note\n");
        ASSERT_TRUE(waitForWhatCameBefore("First.md"));
        EXPECT_EQ(calls, 0);
        row.comeBack(folder);
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        EXPECT_TRUE(wasThere);

        // A later name, and the note itself changing, tell nothing more.
        folder.write("Notes/Later.md", "later\n");
        folder.write("Notes/Plan.md", "# Plan, changed\n");
        ASSERT_TRUE(waitForWhatCameBefore("Notes/Last.md"));
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
} // namespace quillmar
