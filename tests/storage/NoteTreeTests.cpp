/*
 * Tests the note tree against real folders: listing and order, loading on demand, lookup,
 * filtering, full walks, expansion state and stored sections. A test writes files into the
 * fixture's temporary source, builds a root over it with rootAt and calls load() before it looks
 * at items(), while walks such as allFiles, findFile and filtered load what they need themselves.
 * Expansion is set and read through static functions of FolderModel, apart from the folder
 * objects, so a test can set it before it builds a tree.
 */
#include "IsolatedState.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileReading.h"
#include "storage/DirectoryListing.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmar {
namespace {

using test::IsolatedState;
using test::TemporaryFolder;

// Both kinds of tree item are pointers to a model with url(), so one generic visitor serves them.
QUrl urlOf(const TreeItem& item) {
    return std::visit([](const auto& model) { return model->url(); }, item);
}

// Uses the last part of the URL, not displayName(), so extensions stay visible in the expected
// lists.
QStringList names(const QList<TreeItem>& items) {
    QStringList result;
    for (const TreeItem& item : items) {
        result.append(urlOf(item).fileName());
    }
    return result;
}

// Paths relative to the root show both the order of a walk and the folder in which each file was
// found.
QStringList fileNames(const QList<std::shared_ptr<FileModel>>& files, const QString& root) {
    QStringList result;
    for (const auto& file : files) {
        result.append(QDir(root).relativeFilePath(file->url().toLocalFile()));
    }
    return result;
}

// Looks at direct children only and does not load the folder, so callers load or expand it first.
// A file of the same name is passed over, and the result is null when no folder matches, which
// callers must check before they use it.
std::shared_ptr<FolderModel> childFolder(const std::shared_ptr<FolderModel>& folder,
                                         const QString& name) {
    for (const TreeItem& item : folder->items()) {
        if (const auto* child = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            if ((*child)->url().fileName() == name) {
                return *child;
            }
        }
    }
    return nullptr;
}

// The third argument makes the folder a root. Nothing is listed yet: the result stays unloaded
// until a load or a walk needs its contents.
std::shared_ptr<FolderModel> rootAt(const QString& path) {
    return FolderModel::create(QUrl::fromLocalFile(path), {}, true, false);
}

// A failed ASSERT leaves only this helper, not the test that called it; the same holds for link()
// and makeOld().
void makeFolders(const TemporaryFolder& folder, const QStringList& paths) {
    for (const QString& path : paths) {
        ASSERT_TRUE(QDir().mkpath(folder.filePath(path)));
    }
}

// Makes a symbolic link at linkPath that points to target. Inside this namespace it hides the
// POSIX function of the same name, which makes hard links.
void link(const QString& target, const QString& linkPath) {
    ASSERT_TRUE(QFile::link(target, linkPath)) << qPrintable(linkPath);
}

class NoteTree : public testing::Test {
protected:
    IsolatedState state;
    TemporaryFolder source;
};

TEST_F(NoteTree, ListsFoldersThenBoardsThenFilesByNameWithoutHiddenEntries) {
    source.write("b.md", "b");
    makeFolders(source, {"A", "c.kanban", "Z"});
    source.write("a.md", "a");
    source.write(".hidden", "h");

    const auto root = rootAt(source.path());
    root->load();

    EXPECT_TRUE(root->isLoaded());
    EXPECT_EQ(names(root->items()), (QStringList{"A", "Z", "c.kanban", "a.md", "b.md"}));
    // A board package is a folder on disk and stays a FolderModel, although it is sorted after the
    // plain folders.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<FolderModel>>(root->items()[2]));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<FileModel>>(root->items()[3]));
}

// Sets access and modification time to twice the stale age before now, so the file is clearly past
// the limit however long the test takes.
void makeOld(const QString& path) {
    struct timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 2 * staleWriteTemporaryAge.count();
    times[1] = times[0];
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// A save killed midway leaves its hidden temporary file beside the note.
// Reading a folder of the source clears it away once it is old enough to
// belong to no save under way, and never lists it; a folder reached through
// a folder link may lie outside every source, and what is there stays.
TEST_F(NoteTree, ReadingAFolderOfTheSourceClearsAwayTemporaryFilesOfKilledSaves) {
    TemporaryFolder outside;
    for (const TemporaryFolder* folder : {&source, &outside}) {
        folder->write("Plan.md", "plan");
        makeOld(folder->write(".Plan.md.write-00000000003fa9c0", "plan"));
    }
    // Keeps its current time stamp. It is named like the stale file beside it, so age alone tells
    // the two apart.
    const QString fresh = source.write(".Plan.md.write-00000000000077b1", "a save under way");
    makeFolders(outside, {"Inner"});
    outside.write("Inner/Idea.md", "idea");
    makeOld(outside.write("Inner/.Idea.md.write-00000000000012ab", "idea"));
    ASSERT_TRUE(QFile::link(outside.path(), source.filePath("Linked")));

    const auto root = rootAt(source.path());
    root->load();
    const auto linked = childFolder(root, "Linked");
    ASSERT_TRUE(linked);
    linked->load();
    // Inner is an ordinary folder, not a link, but it was reached through one. The rule that
    // spares files outside the source must therefore pass from a linked folder to the folders
    // below it.
    const auto inner = childFolder(linked, "Inner");
    ASSERT_TRUE(inner);
    inner->load();

    EXPECT_EQ(names(root->items()), (QStringList{"Linked", "Plan.md"}));
    EXPECT_FALSE(QFile::exists(source.filePath(".Plan.md.write-00000000003fa9c0")));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(outside.filePath(".Plan.md.write-00000000003fa9c0")));
    EXPECT_TRUE(QFile::exists(outside.filePath("Inner/.Idea.md.write-00000000000012ab")));
}

// A save killed after it moved the note aside (another program held it
// open), before its new version took the note's name, leaves the newest text
// in its temporary file alone: the next reading of the folder makes that
// the note again, and lists it, however soon it comes.
TEST_F(NoteTree, ReadingAFolderMakesTheNewestTextOfASaveKilledBetweenItsRenamesTheNoteAgain) {
    source.write("Journal (conflict 2026-01-05 101010).md", "the old text");
    // Journal.md itself is missing here, whereas Plan.md in the test above exists beside its fresh
    // temporary file. That file is left alone, and this one becomes the note without being made
    // old first.
    source.write(".Journal.md.write-00000000000000c4", "the newest text");

    const auto root = rootAt(source.path());
    root->load();

    EXPECT_EQ(names(root->items()),
              (QStringList{"Journal (conflict 2026-01-05 101010).md", "Journal.md"}));
    EXPECT_EQ(source.read("Journal.md"), "the newest text");
    EXPECT_FALSE(QFile::exists(source.filePath(".Journal.md.write-00000000000000c4")));
}

TEST_F(NoteTree, OrdersNamesIgnoringCase) {
    for (const char* name : {"beta.md", "Alpha.md", "alpha2.md", "Gamma.md"}) {
        source.write(name, "");
    }
    // A comparison by character code would put Alpha.md and Gamma.md before both lower-case names.
    EXPECT_EQ(sortedDirectoryEntries(QUrl::fromLocalFile(source.path())),
              (QList<QUrl>{QUrl::fromLocalFile(source.filePath("Alpha.md")),
                           QUrl::fromLocalFile(source.filePath("alpha2.md")),
                           QUrl::fromLocalFile(source.filePath("beta.md")),
                           QUrl::fromLocalFile(source.filePath("Gamma.md"))}));
}

TEST_F(NoteTree, ListedUrlsEqualLocalFileUrls) {
    // These names hold characters with a meaning of their own in URLs. The name %41.md is the
    // sharpest case: decoded once too often it becomes A.md, a different file.
    const QStringList names{"100% done.md", "a#b.md", "why?.md", "space name.md",
                            "ünïcödé 📁.md", "[x].md", "%41.md",  "semi;colon.md"};
    for (const QString& name : names) {
        source.write(name, "");
    }
    const QList<QUrl> listed = sortedDirectoryEntries(QUrl::fromLocalFile(source.path()));
    ASSERT_EQ(listed.size(), names.size());
    for (const QUrl& url : listed) {
        // QUrl compares its parts, so a name encoded in another way could make two URLs of one
        // file unequal. Going to a path and back must change nothing.
        EXPECT_EQ(url, QUrl::fromLocalFile(url.toLocalFile())) << qPrintable(url.toString());
        EXPECT_TRUE(names.contains(url.fileName())) << qPrintable(url.fileName());
    }
}

TEST_F(NoteTree, FilesNamedInAnythingButUtf8AreReadOnly) {
    source.write("fine.md", "fine");
    // "café.md" in Latin-1: no QString names it faithfully.
    const QByteArray latin1 = QFile::encodeName(source.path()) + "/caf\xe9.md";
    // Qt file classes take a QString, so the file is made with POSIX calls that accept raw bytes.
    // The byte E9 followed by a full stop is not valid UTF-8.
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "original", 8), 8);
    ::close(fd);

    const auto files = rootAt(source.path())->allFiles();
    ASSERT_EQ(files.size(), 2);
    // Tells the two files apart by their reason, so the test does not depend on where the
    // undecodable name is sorted.
    const auto& readOnly = files[0]->readOnlyReason() ? files[0] : files[1];
    const auto& writable = files[0]->readOnlyReason() ? files[1] : files[0];
    EXPECT_FALSE(writable->readOnlyReason());
    ASSERT_TRUE(readOnly->readOnlyReason());
    // The native path keeps the bytes found on disk. Reading has to go through it, because the URL
    // holds only an inexact form of the name.
    EXPECT_EQ(readOnly->nativePath(), latin1);
    EXPECT_EQ(readUtf8FileAt(readOnly->nativePath()), QStringLiteral("original"));

    const auto saved = readOnly->save(QStringLiteral("changed"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().description, *readOnly->readOnlyReason());
    EXPECT_FALSE(readOnly->save());
    EXPECT_EQ(readFileBytesAt(latin1), QByteArray("original"));
    // Saving by the URL's path would create a file under that inexact name and leave the original
    // as it was.
    EXPECT_FALSE(QFile::exists(readOnly->url().toLocalFile())) << "no second file";
    EXPECT_TRUE(writable->save(QStringLiteral("still fine")));
    // Qt cannot remove what it cannot name.
    EXPECT_EQ(::unlink(latin1.constData()), 0);
}

TEST_F(NoteTree, ListsThroughSymbolicLinksAtTheirTargets) {
    source.write("Target/note.md", "");
    source.write("Target/Inner/deep.md", "");
    link(source.filePath("Target"), source.filePath("Linked"));
    source.write("real.md", "");
    link(source.filePath("real.md"), source.filePath("linked.md"));

    const auto root = rootAt(source.path());
    root->load();
    // A link is grouped by what it points to: Linked stands with the folders and linked.md with
    // the files, each under the link's own name.
    EXPECT_EQ(names(root->items()), (QStringList{"Linked", "Target", "linked.md", "real.md"}));

    const auto linked = childFolder(root, "Linked");
    ASSERT_TRUE(linked);
    linked->load();
    // The temporary folder's path may itself lead through a link, so the expected target is
    // resolved first.
    const QString target = QFileInfo(source.filePath("Target")).canonicalFilePath();
    ASSERT_EQ(linked->items().size(), 2);
    // Children of a linked folder carry the target's path, so this is Target/Inner and not
    // Linked/Inner.
    EXPECT_EQ(urlOf(linked->items()[0]).toLocalFile(), target + "/Inner");
    EXPECT_EQ(urlOf(linked->items()[1]).toLocalFile(), target + "/note.md");
}

TEST_F(NoteTree, AFolderThatCannotBeListedLoadsEmpty) {
    const auto missing = rootAt(source.filePath("missing"));
    missing->load();
    // A failed listing still counts as loaded, so isLoaded() does not tell whether the folder
    // exists.
    EXPECT_TRUE(missing->isLoaded());
    EXPECT_TRUE(missing->items().isEmpty());
    // A URL that is not a local file gives an empty list as well.
    EXPECT_TRUE(sortedDirectoryEntries(QUrl(QStringLiteral("https://example.com/"))).isEmpty());
}

TEST_F(NoteTree, BoardPackagesAreLeavesNamedWithoutExtension) {
    // The upper-case extension shows that case is ignored when a board is recognised.
    source.write("Report.KANBAN/main.json", "{}");
    // A plain file with the board extension is no package: it is listed as a FileModel, after the
    // board.
    source.write("x.kanban", "not a board");

    const auto root = rootAt(source.path());
    root->load();
    const auto board = childFolder(root, "Report.KANBAN");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->displayName(), "Report");
    board->load();
    EXPECT_TRUE(board->isLoaded());
    // The package does contain main.json, but its inside is not shown as tree items.
    EXPECT_TRUE(board->items().isEmpty());
    const auto boardFiles = board->allFiles();
    ASSERT_EQ(boardFiles.size(), 1);
    // In a walk the whole package counts as one file, with the package folder's own URL.
    EXPECT_EQ(boardFiles[0]->url(), board->url());

    const auto* plain = std::get_if<std::shared_ptr<FileModel>>(&root->items()[1]);
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)->displayName(), "x");
}

TEST_F(NoteTree, DisplayNames) {
    makeFolders(source, {"Notes", "📁 Work", "📁", "Plain"});
    // A root shows this fixed name whatever its folder is called.
    EXPECT_EQ(rootAt(source.filePath("Notes"))->displayName(), "Data");

    const auto folder = [&](const QString& name) {
        return FolderModel::create(QUrl::fromLocalFile(source.filePath(name)), {}, false, false);
    };
    // Only the emoji goes; the space after it stays. When nothing is left, as in the next case,
    // the name falls back to a fixed word.
    EXPECT_EQ(folder("📁 Work")->nameWithoutEmoji(), " Work");
    EXPECT_EQ(folder("📁")->nameWithoutEmoji(), "Untitled");
    EXPECT_EQ(folder("Plain")->nameWithoutEmoji(), "Plain");

    // Nothing exists under these paths: the display name comes from the URL alone.
    const auto file = [](const QString& path) {
        return FileModel::create(QUrl::fromLocalFile(path));
    };
    EXPECT_EQ(file("/n/Plan.md")->displayName(), "Plan");
    // Only the last extension is dropped, and the leading dot of .profile in the next case does
    // not start one.
    EXPECT_EQ(file("/n/archive.tar.gz")->displayName(), "archive.tar");
    EXPECT_EQ(file("/n/.profile")->displayName(), ".profile");
}

// Accepted are the bare name and the name with one number before the extension. Case counts, and a
// word or a second number in the middle makes the name an ordinary one.
TEST_F(NoteTree, TellsUntitledChatsByTheirGeneratedNames) {
    const struct {
        const char* name;
        bool untitled;
    } cases[] = {{"Untitled.llm", true},      {"Untitled.12.llm", true}, {"Untitled.LLM", false},
                 {"untitled.llm", false},     {"Untitled.md", false},    {"Untitled.x.llm", false},
                 {"Untitled.12.3.llm", false}};
    for (const auto& row : cases) {
        EXPECT_EQ(FileModel::create(QUrl::fromLocalFile(QStringLiteral("/n/") + row.name))
                      ->isUntitledChat(),
                  row.untitled)
            << row.name;
    }
}

TEST_F(NoteTree, StoredSelectionsBecomeRanges) {
    const auto file = FileModel::create(QUrl::fromLocalFile("/n/a.md"));
    // No stored selection and an empty list of selections are different results: the first gives
    // no value, the second an empty list.
    EXPECT_FALSE(file->selectedRanges());
    file->setSelections(QList<StoredSelection>{});
    EXPECT_EQ(file->selectedRanges(), QList<Range>{});
    // A record without a length gets length 0, so location 5 alone becomes Range(5, 0).
    file->setSelections(
        QList<StoredSelection>{{{"location", 5}}, {{"location", 1}, {"length", 3}}});
    EXPECT_EQ(file->selectedRanges(), (QList<Range>{Range(5, 0), Range(1, 3)}));
}

TEST_F(NoteTree, FindsFoldersAndFilesByUrl) {
    source.write("A/B/deep.md", "");
    source.write("A/top.md", "");
    source.write("AB/other.md", "");
    const auto root = rootAt(source.path());

    // The path is normalised before it is compared, so a trailing "/." still names the root.
    const QUrl ownWithDot = QUrl::fromLocalFile(source.path() + "/.");
    EXPECT_EQ(root->findFolder(ownWithDot), root);
    // Finding the root itself must not cause a listing.
    EXPECT_FALSE(root->isLoaded());

    const auto deep = root->findFile(QUrl::fromLocalFile(source.filePath("A/B/deep.md")));
    ASSERT_TRUE(deep);
    // Compares pointers: another spelling of the path must lead to the same model, not to an equal
    // copy.
    EXPECT_EQ(root->findFile(QUrl::fromLocalFile(source.filePath("A/./B/deep.md"))), deep);
    const auto folderB = root->findFolder(QUrl::fromLocalFile(source.filePath("A/B")));
    ASSERT_TRUE(folderB);
    EXPECT_EQ(std::get<std::shared_ptr<FileModel>>(folderB->items()[0]), deep);

    // A name missing from a known folder and a path outside the root both give null.
    EXPECT_FALSE(root->findFile(QUrl::fromLocalFile(source.filePath("A/B/none.md"))));
    EXPECT_FALSE(root->findFolder(QUrl::fromLocalFile("/elsewhere")));
    // Only the folders on the way were listed.
    EXPECT_FALSE(childFolder(root, "AB")->isLoaded());
}

TEST_F(NoteTree, FilterKeepsMatchingFoldersWholeAndMatchingFiles) {
    source.write("Projects/a.md", "");
    source.write("Projects/Sub/b.md", "");
    source.write("Misc/Proposal.md", "");
    source.write("Misc/shopping.md", "");
    source.write("Misc/deep/reprocess.md", "");
    source.write("Other/nothing.md", "");
    source.write("improve.md", "");

    const auto root = rootAt(source.path());
    root->load();
    // The text may stand anywhere in a name and case is ignored: it is found in Projects,
    // Proposal.md, reprocess.md and improve.md.
    const auto filtered = root->filtered("pro");
    ASSERT_TRUE(filtered);
    EXPECT_TRUE(filtered->isRoot());
    EXPECT_TRUE(filtered->isLoaded());
    EXPECT_EQ(names(filtered->items()), (QStringList{"Misc", "Projects", "improve.md"}));
    // A folder whose own name matches is returned as the very same object, so a.md and Sub stay in
    // it although neither matches.
    EXPECT_EQ(std::get<std::shared_ptr<FolderModel>>(filtered->items()[1]),
              childFolder(root, "Projects"));
    const auto misc = std::get<std::shared_ptr<FolderModel>>(filtered->items()[0]);
    // Misc does not match itself, so it is replaced by a new folder that holds only the matches
    // below it; shopping.md is left out.
    EXPECT_NE(misc, childFolder(root, "Misc"));
    EXPECT_EQ(names(misc->items()), (QStringList{"deep", "Proposal.md"}));

    // Without a match the result is null, not an empty root.
    EXPECT_FALSE(root->filtered("zzz"));
}

TEST_F(NoteTree, AllFilesWalksDepthFirstInDisplayOrder) {
    source.write("b.md", "");
    source.write("A/x.md", "");
    source.write("A/Inner/y.md", "");
    source.write("Board.kanban/main.json", "{}");
    source.write("a.png", "");
    // Each folder is finished before the next item, so files of Inner come before x.md. The walk
    // does not select by type: the image is included too.
    EXPECT_EQ(fileNames(rootAt(source.path())->allFiles(), source.path()),
              (QStringList{"A/Inner/y.md", "A/x.md", "Board.kanban", "a.png", "b.md"}));
}

TEST_F(NoteTree, SymbolicLinkLoopsEndEveryWalk) {
    source.write("A/note.md", "");
    source.write("A/B/deep.md", "");
    // One link leads from A back to the source and the other from A/B back to A, so following
    // either without a check would never end.
    link(source.path(), source.filePath("A/up"));
    link(source.filePath("A"), source.filePath("A/B/self"));
    // The links are marked as expanded too, so that loadExpandedContents is tempted to follow
    // them.
    FolderModel::setFolderExpansion({{source.filePath("A"), true},
                                     {source.filePath("A/up"), true},
                                     {source.filePath("A/B"), true},
                                     {source.filePath("A/B/self"), true}});

    // Each note appears once and under its direct path, not again as something like
    // A/up/A/note.md.
    EXPECT_EQ(fileNames(rootAt(source.path())->allFiles(), source.path()),
              (QStringList{"A/B/deep.md", "A/note.md"}));

    // The point here is that the call returns at all; the match is A/B/deep.md.
    const auto filtered = rootAt(source.path())->filtered("deep");
    ASSERT_TRUE(filtered);

    const auto root = rootAt(source.path());
    root->loadExpandedContents();
    const auto folderA = childFolder(root, "A");
    ASSERT_TRUE(folderA && folderA->isLoaded());
    EXPECT_TRUE(childFolder(folderA, "B")->isLoaded());
}

TEST_F(NoteTree, LoadsOnlyExpandedFolders) {
    source.write("Open/Inner/x.md", "");
    source.write("Open/Closed/y.md", "");
    source.write("Shut/z.md", "");
    FolderModel::setFolderExpansion(
        {{source.filePath("Open"), true}, {source.filePath("Open/Inner"), true}});

    const auto root = rootAt(source.path());
    root->loadExpandedContents();
    const auto open = childFolder(root, "Open");
    EXPECT_TRUE(open->isLoaded());
    EXPECT_TRUE(open->isExpanded());
    EXPECT_TRUE(childFolder(open, "Inner")->isLoaded());
    // Closed is listed because its parent was loaded, but its own contents are not read.
    EXPECT_FALSE(childFolder(open, "Closed")->isLoaded());
    EXPECT_FALSE(childFolder(root, "Shut")->isLoaded());
    EXPECT_FALSE(childFolder(root, "Shut")->isExpanded());
    // The root counts as expanded although the table has no entry for it.
    EXPECT_TRUE(root->isExpanded());
}

TEST_F(NoteTree, ExpansionSurvivesRenameOfParentAndRestart) {
    source.write("Parent/Child/note.md", "");
    source.write("Gone/x.md", "");
    {
        const auto root = rootAt(source.path());
        root->load();
        const auto parent = childFolder(root, "Parent");
        // Expanding also loads the folder: Child is found on the next line without a call to
        // load().
        parent->expand(true);
        childFolder(parent, "Child")->expand(true);
        childFolder(root, "Gone")->expand(true);
    }
    ASSERT_TRUE(QDir(source.path()).rename("Parent", "Renamed"));
    // The entries of folders below move along, so the one for Parent/Child becomes Renamed/Child.
    // The call changes only the stored state; the folder on disk was renamed just before.
    FolderModel::moveExpansionState(QUrl::fromLocalFile(source.filePath("Parent")),
                                    QUrl::fromLocalFile(source.filePath("Renamed")));
    ASSERT_TRUE(QDir(source.filePath("Gone")).removeRecursively());

    IsolatedState::restart();
    // The earlier models ended with their block, so this new tree can learn what was expanded only
    // from the kept state.
    const auto root = rootAt(source.path());
    root->loadExpandedContents();
    const auto renamed = childFolder(root, "Renamed");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->isLoaded());
    EXPECT_TRUE(childFolder(renamed, "Child")->isLoaded());

    FolderModel::persistExpansionState();
    // The folder Gone was expanded too but has since been deleted, and its entry must not remain.
    EXPECT_EQ(FolderModel::folderExpansion(),
              (QHash<QString, bool>{{source.filePath("Renamed"), true},
                                    {source.filePath("Renamed/Child"), true}}));
}

TEST_F(NoteTree, SectionsFromStoredRecords) {
    const auto first = SectionModel::fromDictionary({{"name", "Work"}, {"path", "/w"}});
    // The record equals the first and neither has an id, so each section must be given a new one
    // of its own.
    const auto second = SectionModel::fromDictionary({{"name", "Work"}, {"path", "/w"}});
    EXPECT_FALSE(first.id().isEmpty());
    EXPECT_NE(first.id(), second.id());
    EXPECT_TRUE(first.editable());

    const auto spaced =
        SectionModel::fromDictionary({{"id", "s1"}, {"name", 3}, {"path", "/p"}, {"emoji", " 📁 "}});
    EXPECT_EQ(spaced.name(), "");
    EXPECT_EQ(spaced.emoji(), QStringLiteral("📁"));
    EXPECT_EQ(spaced.dictionary(),
              (QVariantMap{{"id", "s1"}, {"name", ""}, {"path", "/p"}, {"emoji", "📁"}}));

    // An emoji followed by a letter is rejected as a whole, not shortened, and its key is then
    // left out of the dictionary.
    const auto lettered = SectionModel::fromDictionary({{"id", "s2"}, {"emoji", "📁a"}});
    EXPECT_FALSE(lettered.emoji());
    EXPECT_FALSE(lettered.dictionary().contains("emoji"));
}

TEST_F(NoteTree, SectionCopiesHoldTheirItemsAndNoRoot) {
    source.write("n.md", "");
    SectionModel section("default_local", "Local", source.path(), std::nullopt, false);
    const auto root = section.rootFolder();
    // Repeated calls return the same root object, so what has been loaded into it is kept.
    EXPECT_EQ(section.rootFolder(), root);
    EXPECT_TRUE(root->isRoot());
    EXPECT_FALSE(root->isLoaded());

    const QList<TreeItem> items{FileModel::create(QUrl::fromLocalFile(source.filePath("n.md")))};
    auto copy = section.copyWithItems(items);
    EXPECT_EQ(copy.id(), "default_local");
    EXPECT_FALSE(copy.editable());
    // The items hold shared pointers, so equality means that the copy refers to the same models.
    EXPECT_EQ(copy.items(), items);
    // The copy does not share the root of the section it came from but makes its own.
    EXPECT_NE(copy.rootFolder(), root);
}

} // namespace
} // namespace quillmar
