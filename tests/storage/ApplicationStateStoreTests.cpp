/*
 * Checks the store that remembers folded headers per file and expanded sources and folders, both
 * through its own functions and through the JSON files it writes. Changes reach the disk through a
 * shared background writer, so a test has to flush that writer before it looks at a file. Each
 * test works in an isolated state folder, and IsolatedState::restart() makes the store read its
 * files again, as a new run of the program would. The later tests cover files that are incomplete,
 * damaged or not regular, and writes that fail.
 */
#include "IsolatedState.h"
#include "platform/core/BackgroundFileWriter.h"
#include "storage/ApplicationStateStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace quillmar {
namespace {

using Store = ApplicationStateStore;

class StateStore : public testing::Test {
protected:
    // The state files once the writes asked for so far have landed.
    QString statePath(const QString& name) const {
        // Without the flush a test could see the file as it was before its last change. The
        // helpers below get their path here, so they wait as well.
        BackgroundFileWriter::shared().flush();
        return state.cachePath() + u'/' + name;
    }
    bool stateFileExists(const QString& name) const { return QFile::exists(statePath(name)); }
    QByteArray stateFile(const QString& name) const {
        QFile file(statePath(name));
        // A file that cannot be opened gives empty bytes, which parsed() then rejects with an
        // exception.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The ordered type keeps keys as they stand in the file; the plain json type would sort them
    // and make keysSorted pass whatever was written.
    nlohmann::ordered_json parsed(const QString& name) const {
        return nlohmann::ordered_json::parse(stateFile(name).toStdString());
    }

    test::IsolatedState state;
};

// Every object of the file lists its keys in sorted order.
bool keysSorted(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            // The first key has nothing before it to compare with. Each member is checked in turn,
            // so nested objects must be sorted too.
            if ((!first && key <= previous) || !keysSorted(member)) {
                return false;
            }
            previous = key;
            first = false;
        }
    }
    return true;
}

TEST_F(StateStore, FoldingCreatesAndUnfoldingRemovesTheEntry) {
    // Added out of order on purpose, so that the sorted file cannot be the result of insertion
    // order.
    Store::setHeaderFolded(true, "z9", "/n/z.md");
    Store::setHeaderFolded(true, "b2", "/n/z.md");
    Store::setHeaderFolded(true, "h1", "/n/a.md");
    Store::setHeaderFolded(true, "h2", "/n/a.md");
    EXPECT_EQ(Store::foldedHeaders("/n/a.md"), (QHash<QString, bool>{{"h1", true}, {"h2", true}}));
    const auto file = parsed("file_states.json");
    EXPECT_TRUE(keysSorted(file));
    EXPECT_EQ(file["fileExpansion"]["/n/a.md"]["headers"],
              (nlohmann::ordered_json{{"h1", true}, {"h2", true}}));
    EXPECT_TRUE(file["fileExpansion"]["/n/a.md"]["last_access"].is_number());

    Store::setHeaderFolded(false, "h1", "/n/a.md");
    // This unfolds the last header of a.md, which removes the file's whole entry rather than
    // leaving an empty one; z.md keeps its own.
    Store::setHeaderFolded(false, "h2", "/n/a.md");
    EXPECT_TRUE(Store::foldedHeaders("/n/a.md").isEmpty());
    EXPECT_FALSE(parsed("file_states.json")["fileExpansion"].contains("/n/a.md"));
    EXPECT_TRUE(parsed("file_states.json")["fileExpansion"].contains("/n/z.md"));
}

TEST_F(StateStore, ChangesThatChangeNothingWriteNothing) {
    Store::setHeaderFolded(true, "h1", "/n/a.md");
    // With the file deleted, any write below would bring it back. Asking for the path flushes
    // first, so the write from the line above cannot land after the removal.
    ASSERT_TRUE(QFile::remove(statePath("file_states.json")));

    Store::setHeaderFolded(true, "h1", "/n/a.md");
    Store::setHeaderFolded(false, "other", "/n/a.md");
    Store::setFoldedHeaders({"h1"}, "/n/a.md");
    Store::setFoldedHeaders({}, "/n/none.md");
    // Updating the access time of a file that has no entry does not create one.
    Store::updateLastAccess("/n/none.md", QDateTime::currentDateTime());
    EXPECT_FALSE(stateFileExists("file_states.json"));

    // The given set replaces the old one, so h1 is gone, and as this is a real change the file is
    // written again.
    Store::setFoldedHeaders({"h2", "h3"}, "/n/a.md");
    EXPECT_EQ(Store::foldedHeaders("/n/a.md"), (QHash<QString, bool>{{"h2", true}, {"h3", true}}));
    EXPECT_TRUE(stateFileExists("file_states.json"));
}

TEST_F(StateStore, PruningKeepsEntriesExactlySixtyDaysOld) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (const char* path : {"/n/exact.md", "/n/older.md", "/n/recent.md"}) {
        // The entries have to exist first, because updateLastAccess ignores a path without one.
        Store::setHeaderFolded(true, "h", path);
    }
    // Sixty days are 60 * 86,400 = 5,184,000 seconds. This entry is exactly that old and stays;
    // the next is half a second older and goes, so the limit is compared in fractions of a second.
    Store::updateLastAccess("/n/exact.md", now.addSecs(-5'184'000));
    Store::updateLastAccess("/n/older.md", now.addMSecs(-5'184'000'500));
    Store::updateLastAccess("/n/recent.md", now.addSecs(-10));

    Store::pruneFileStates(now);
    EXPECT_EQ(Store::fileStates().keys().size(), 2);
    EXPECT_TRUE(Store::fileStates().contains("/n/exact.md"));
    EXPECT_TRUE(Store::fileStates().contains("/n/recent.md"));

    // Reading from disk again shows that the pruning and the exact access time were saved, not
    // just held in memory.
    test::IsolatedState::restart();
    EXPECT_EQ(Store::fileStates().value("/n/exact.md").lastAccess, 1'800'000'000.0 - 5'184'000.0);
    EXPECT_FALSE(Store::fileStates().contains("/n/older.md"));
}

TEST_F(StateStore, MovesAndRemovalsFollowPathsNotPrefixes) {
    for (const char* path : {"/A/Notes", "/A/Notes/x.md", "/A/Notes/Sub/y.md", "/A/Notes2/y.md"}) {
        Store::setHeaderFolded(true, "h", path);
    }
    // The folder's own entry and those below it move. /A/Notes2 begins with the same letters but
    // is a different folder, so it keeps its path.
    Store::moveFileStates(QUrl::fromLocalFile("/A/Notes"), QUrl::fromLocalFile("/A/Archive"));
    auto keys = Store::fileStates().keys();
    // Sorting makes the comparison independent of the order in which the keys are returned.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QStringList{"/A/Archive", "/A/Archive/Sub/y.md", "/A/Archive/x.md",
                                 "/A/Notes2/y.md"}));

    // The "." is resolved before paths are compared, so this removes the entry for
    // /A/Archive/Sub/y.md.
    Store::removeFileStates(QUrl::fromLocalFile("/A/Archive/./Sub"));
    // No entry is left at or under this path, so nothing is removed, and /A/Notes2/y.md has to
    // survive once more.
    Store::removeFileStates(QUrl::fromLocalFile("/A/Notes"));
    keys = Store::fileStates().keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QStringList{"/A/Archive", "/A/Archive/x.md", "/A/Notes2/y.md"}));
}

TEST_F(StateStore, AFileWithoutEveryKeyReadsAsEmptyAndIsReplaced) {
    ASSERT_TRUE(QDir().mkpath(state.cachePath()));
    QFile file(statePath("file_states.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but the entry lacks the last_access that the store writes. The whole file then
    // counts as empty, and the next change overwrites it without the old entry.
    file.write(R"({"fileExpansion": {"/n/old.md": {"headers": {"h": true}}}})");
    file.close();

    EXPECT_TRUE(Store::fileStates().isEmpty());
    Store::setHeaderFolded(true, "h", "/n/new.md");
    const auto written = parsed("file_states.json");
    EXPECT_EQ(written["fileExpansion"].size(), 1u);
    EXPECT_TRUE(written["fileExpansion"].contains("/n/new.md"));
}

TEST_F(StateStore, DamagedOrSpecialFilesAreNeverReplaced) {
    ASSERT_TRUE(QDir().mkpath(state.cachePath()));
    // Broken syntax, a valid document followed by a zero byte and more text, and arrays nested
    // 20,000 deep.
    const QByteArray damaged[] = {
        "{ broken",
        QByteArray(R"({"fileExpansion": {}})") + '\0' + "junk",
        QByteArray(20000, '[') + QByteArray(20000, ']'),
    };
    for (const QByteArray& content : damaged) {
        // Makes the store read the file written in this round instead of answering from memory.
        test::IsolatedState::restart();
        // Removes the copy left by the previous round, so the comparison below cannot pass on an
        // old one.
        QFile::remove(statePath("file_states.json.unreadable"));
        QFile file(statePath("file_states.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        EXPECT_TRUE(Store::fileStates().isEmpty());
        Store::setHeaderFolded(true, "h", "/n/a.md");
        // The damaged content is kept byte for byte under another name before a new file takes its
        // place.
        EXPECT_EQ(stateFile("file_states.json.unreadable"), content);
        EXPECT_TRUE(parsed("file_states.json")["fileExpansion"].contains("/n/a.md"));
    }

    // A FIFO would hold the reader in open(); a device would never end.
    test::IsolatedState::restart();
    // The loop left a regular file here, and mkfifo fails if the name is taken.
    ASSERT_TRUE(QFile::remove(statePath("file_states.json")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(statePath("file_states.json")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", statePath("source_states.json")));
    EXPECT_TRUE(Store::fileStates().isEmpty());
    // The source file cannot be read as state, so the answer is the default passed in.
    EXPECT_TRUE(Store::isSourceExpanded("pinned_items", true));
    Store::setHeaderFolded(true, "h", "/n/a.md");
    Store::setSourceExpanded(false, "pinned_items");
    // If the store had written its state here, the FIFO would have become a regular file; likewise
    // the link below would no longer point to the device.
    EXPECT_FALSE(QFileInfo(statePath("file_states.json")).isFile());
    EXPECT_EQ(QFileInfo(statePath("source_states.json")).symLinkTarget(), "/dev/zero");
}

TEST_F(StateStore, AFailedWriteIsRetriedByTheNextChange) {
    Store::setHeaderFolded(true, "h1", "/n/a.md");
    // A file where the cache folder should be makes every write fail.
    BackgroundFileWriter::shared().flush();
    // The first write was flushed just before, so it cannot recreate the folder after this
    // removal.
    ASSERT_TRUE(QDir(state.cachePath()).removeRecursively());
    QFile blocker(state.cachePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Store::setHeaderFolded(true, "h2", "/n/a.md");
    ASSERT_TRUE(QFile::remove(state.cachePath()));
    // Memory already holds this value, and a repeated value normally writes nothing. The failed
    // write left the file behind, so the same call has to write again.
    Store::setHeaderFolded(true, "h2", "/n/a.md");

    // Both headers are there, because a write saves the full state and not just the latest change.
    EXPECT_EQ(parsed("file_states.json")["fileExpansion"]["/n/a.md"]["headers"],
              (nlohmann::ordered_json{{"h1", true}, {"h2", true}}));
}

TEST_F(StateStore, SourceStateIsKeptAcrossRestarts) {
    EXPECT_TRUE(Store::isSourceExpanded("pinned_items", true));
    Store::setSourceExpanded(false, "pinned_items");
    Store::saveFolderExpansion({{"/s/A", true}});
    test::IsolatedState::restart();

    EXPECT_FALSE(Store::isSourceExpanded("pinned_items", true));
    EXPECT_EQ(Store::folderExpansion(), (QHash<QString, bool>{{"/s/A", true}}));
    const auto file = parsed("source_states.json");
    EXPECT_TRUE(keysSorted(file));
    EXPECT_EQ(file, (nlohmann::ordered_json{{"folderExpansion", {{"/s/A", true}}},
                                            {"sourceExpansion", {{"pinned_items", false}}}}));

    // Both maps are replaced as a whole, so the empty second one clears the folder saved earlier.
    Store::saveSourceState({{"default_local", true}}, {});
    test::IsolatedState::restart();
    // The default passed here is false, so true can come just from the saved file.
    EXPECT_TRUE(Store::isSourceExpanded("default_local", false));
    EXPECT_TRUE(Store::folderExpansion().isEmpty());
}

} // namespace
} // namespace quillmar
