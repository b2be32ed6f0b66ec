/*
 * Checks the two steps that turn a root into searchable text, each on its own. collectCandidates
 * walks a root and puts the items it finds into a CandidateFeed; searchableTextBlocks then opens
 * one candidate and gives its text blocks, or an outcome that says it is secret or unreadable. The
 * walk tests look at which items are listed, in what order and with which flags. The reader tests
 * mostly build a candidate by hand to skip the walk, except for links, where the reader depends on
 * what the walk recorded. The last test covers the ordering helper alone.
 */
#include "sidebar/KanbanTextBlocks.h"
#include "sidebar/SearchItemWalk.h"
#include "sidebar/SearchableContentReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace quillmar::NoteContentSearch {
namespace {

using test::TemporaryFolder;
using Outcome = SearchableContent::Outcome;

// The walk runs to its end and the feed is finished before the single takeBatch call, so the batch
// holds the whole list, which the exact counts in the tests rely on. The default text "zzz" is in
// none of the file names used with it, for tests that don't look at nameMatches.
std::vector<Candidate> candidatesOf(const QString& path, const QString& text = u"zzz"_qs) {
    const auto query = NoteSearchQuery::make(text, {});
    CandidateFeed feed;
    collectCandidates(NoteSearchRoot{u"root"_qs, QUrl::fromLocalFile(path)}, *query,
                      NoteSearchCancellation(), feed);
    feed.finish();
    return feed.takeBatch(0);
}

// Stands for an item directly in its root: the folder path is empty and both flags are false, so
// the reader treats it as lying inside the source.
Candidate candidateAt(const QString& path, NoteSearchItemKind kind) {
    return Candidate{QUrl::fromLocalFile(path), kind, {}, false, false};
}

// Keeps the order of the blocks, so comparing the list checks the order as well as the content.
QStringList texts(const SearchableContent& content) {
    QStringList result;
    for (const TextBlock& block : content.blocks) {
        result.append(block.text);
    }
    return result;
}

// A missing root gives an empty list and no error, which is how a search over it can still end
// normally.
TEST(ItemWalkTest, RootThatDoesNotExistGivesNothing) {
    TemporaryFolder folder;
    EXPECT_TRUE(candidatesOf(folder.filePath(u"missing"_qs)).empty());
}

// A root may be a file instead of a folder; it is then listed itself, with an empty folder path.
// The query "plan" matches "Plan.md" regardless of case, and the display name of a note leaves out
// its extension.
TEST(ItemWalkTest, SingleFileRootIsItsOnlyCandidate) {
    TemporaryFolder folder;
    const QString path = folder.write(u"Plan.md"_qs, "text");
    const auto candidates = candidatesOf(path, u"plan"_qs);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].kind, NoteSearchItemKind::note);
    EXPECT_TRUE(candidates[0].folderPath.isEmpty());
    EXPECT_TRUE(candidates[0].nameMatches);
    EXPECT_EQ(searchDisplayName(u"Plan.md", NoteSearchItemKind::note), u"Plan"_qs);
}

TEST(ItemWalkTest, WalksFoldersDepthFirstInFileBrowserOrder) {
    TemporaryFolder folder;
    folder.write(u"Projects/Q1.md"_qs, "");
    folder.write(u"Projects/Deep/Chat.LLM"_qs, "");
    folder.write(u"Note 10.md"_qs, "");
    folder.write(u"Note 2.md"_qs, "");
    folder.write(u"README"_qs, "");
    folder.write(u".md"_qs, "");
    folder.write(u".hidden/Secret plan.md"_qs, "");
    folder.write(u"Board.kanban/boards/todo/card.json"_qs, "{}");
    const auto candidates = candidatesOf(folder.path(), u"note"_qs);

    struct Expected {
        QString name;
        NoteSearchItemKind kind;
        // Relative to the root and without the item's own name: Chat.LLM has "Projects/Deep",
        // while items directly in the root have an empty path.
        QString folderPath;
        bool nameMatches;
    };
    const std::vector<Expected> expected = {
        {u"Board.kanban"_qs, NoteSearchItemKind::board, {}, false},
        {u"Note 2.md"_qs, NoteSearchItemKind::note, {}, true},
        {u"Note 10.md"_qs, NoteSearchItemKind::note, {}, true},
        {u"Projects"_qs, NoteSearchItemKind::folder, {}, false},
        {u"Deep"_qs, NoteSearchItemKind::folder, u"Projects"_qs, false},
        {u"Chat.LLM"_qs, NoteSearchItemKind::chat, u"Projects/Deep"_qs, false},
        {u"Q1.md"_qs, NoteSearchItemKind::note, u"Projects"_qs, false},
        {u"README"_qs, NoteSearchItemKind::file, {}, false},
    };
    ASSERT_EQ(candidates.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].name.toStdString());
        EXPECT_EQ(candidates[index].url.fileName(), expected[index].name);
        EXPECT_EQ(candidates[index].kind, expected[index].kind);
        EXPECT_EQ(candidates[index].folderPath, expected[index].folderPath);
        EXPECT_EQ(candidates[index].nameMatches, expected[index].nameMatches);
    }
    // Only some kinds lose an extension: a plain file has none to lose here, and a folder keeps
    // ".v2" because the dot is part of its name.
    EXPECT_EQ(searchDisplayName(u"README", NoteSearchItemKind::file), u"README"_qs);
    EXPECT_EQ(searchDisplayName(u"Projects.v2", NoteSearchItemKind::folder), u"Projects.v2"_qs);
}

// Covers three links: to a folder outside, to a file outside and to a file inside the source. All
// three are listed, but only the last may be read. The outside note holds ordinary text, so an
// unreadable outcome comes from where it lies and not from its content.
TEST(ItemWalkTest, NeverFollowsLinksOutOfTheSource) {
    TemporaryFolder outside;
    outside.write(u"elsewhere/private.md"_qs, "needle");
    TemporaryFolder source;
    source.write(u"inside.md"_qs, "needle");
    ASSERT_TRUE(
        QFile::link(outside.filePath(u"elsewhere"_qs), source.filePath(u"linked folder"_qs)));
    ASSERT_TRUE(QFile::link(outside.filePath(u"elsewhere/private.md"_qs),
                            source.filePath(u"outside link.md"_qs)));
    ASSERT_TRUE(
        QFile::link(source.filePath(u"inside.md"_qs), source.filePath(u"inside link.md"_qs)));

    const auto candidates = candidatesOf(source.path());
    // The four are the three links and inside.md. A fifth would be private.md, reached through the
    // linked folder.
    ASSERT_EQ(candidates.size(), 4u) << "the linked folder is listed but never entered";
    EXPECT_EQ(candidates[0].url.fileName(), u"inside link.md"_qs);
    EXPECT_FALSE(candidates[0].leavesSource);
    EXPECT_EQ(searchableTextBlocks(candidates[0]).outcome, Outcome::blocks);
    EXPECT_EQ(candidates[2].url.fileName(), u"linked folder"_qs);
    // A link to a folder is listed as a file and not as a folder, and the reader then finds no
    // text in it.
    EXPECT_EQ(candidates[2].kind, NoteSearchItemKind::file);
    EXPECT_EQ(searchableTextBlocks(candidates[2]).outcome, Outcome::unreadable);
    EXPECT_EQ(candidates[3].url.fileName(), u"outside link.md"_qs);
    // The walk sets leavesSource and the reader acts on it, so both must keep to it: a candidate
    // that lost the flag on the way would have its outside target read.
    EXPECT_TRUE(candidates[3].leavesSource);
    EXPECT_EQ(searchableTextBlocks(candidates[3]).outcome, Outcome::unreadable);
}

// The note's name matches the query and would be listed otherwise, so the empty batch shows that
// the walk looks at the cancellation before it adds an item.
TEST(ItemWalkTest, StopsWhenCancelled) {
    TemporaryFolder folder;
    folder.write(u"a.md"_qs, "");
    const auto query = NoteSearchQuery::make(u"a"_qs, {});
    NoteSearchCancellation cancellation;
    cancellation.cancel();
    CandidateFeed feed;
    collectCandidates(NoteSearchRoot{u"root"_qs, QUrl::fromLocalFile(folder.path())}, *query,
                      cancellation, feed);
    feed.finish();
    EXPECT_TRUE(feed.takeBatch(0).empty());
}

// The file name is judged as well as the bytes: photo.PNG, archive.zip and data.bin hold plain
// text and are still refused. The size limit is inclusive, since a file of exactly
// largestSearchedFileSize bytes is read. In latin1.md the final byte 0xE9 starts a UTF-8 sequence
// that never ends, so the file is refused as a whole instead of being shown with replacement
// characters.
TEST(ContentReaderTest, ReadsTextFilesAndSkipsBinaryLargeAndSecretOnes) {
    TemporaryFolder folder;
    QByteArray nulEarly(200, 'a');
    nulEarly[100] = '\0';
    // Only an opening part of a file is checked for NUL bytes: one at offset 100 makes it
    // unreadable, one at 9,000 goes unnoticed. Changing the length of that part to more than 9,000
    // bytes would turn this row around.
    QByteArray nulLate(10'000, 'a');
    nulLate[9'000] = '\0';
    struct Row {
        QString name;
        QByteArray bytes;
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        {u"notes.txt"_qs, "plain text", Outcome::blocks},
        {u"script.sh"_qs, "echo hi", Outcome::blocks},
        {u"photo.PNG"_qs, "not an image at all", Outcome::unreadable},
        {u"archive.zip"_qs, "text", Outcome::unreadable},
        {u"data.bin"_qs, "text", Outcome::unreadable},
        {u"big.txt"_qs, QByteArray(9'000'000, 'a'), Outcome::unreadable},
        {u"exactly limit.txt"_qs, QByteArray(largestSearchedFileSize, 'a'), Outcome::blocks},
        {u"nul early.txt"_qs, nulEarly, Outcome::unreadable},
        {u"nul late.txt"_qs, nulLate, Outcome::blocks},
        {u"latin1.md"_qs, "caf\xe9", Outcome::unreadable},
        {u"secret.md"_qs, "QuillmarSecretContent:v1:e30=", Outcome::secret},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QString path = folder.write(row.name, row.bytes);
        const auto kind = itemKind(row.name, false);
        EXPECT_EQ(searchableTextBlocks(candidateAt(path, kind)).outcome, row.outcome);
    }
}

TEST(ContentReaderTest, NoteTextDropsByteOrderMark) {
    TemporaryFolder folder;
    // A hex escape in C++ takes as many hex digits as follow it. It ends here because "h" isn't
    // one; text starting with a digit or a letter from a to f would have to go into a separate
    // literal.
    const QString path = folder.write(u"bom.md"_qs, "\xEF\xBB\xBFhello");
    const auto content = searchableTextBlocks(candidateAt(path, NoteSearchItemKind::note));
    ASSERT_EQ(content.blocks.size(), 1u);
    EXPECT_EQ(content.blocks[0].text, u"hello"_qs);
    // True for a note, whose block is the text of the file itself, and false for a chat, whose
    // blocks are taken out of JSON.
    EXPECT_TRUE(content.blocks[0].isFileText);
}

// Four of the seven messages are kept, in file order. The tool role, the "tool" kind and the empty
// message are dropped, and the "reasoning" field isn't searched. A kind of the wrong type, such as
// 3, is ignored and doesn't cost the message its text.
TEST(ContentReaderTest, ChatGivesUserSystemAndAssistantMessages) {
    TemporaryFolder folder;
    const QString path = folder.write(u"talk.llm"_qs, R"({"messages": [
        {"role": "user", "content": "question"},
        {"role": "assistant", "content": "answer", "reasoning": "hidden"},
        {"role": "system", "content": "rules"},
        {"role": "tool", "content": "tool output"},
        {"role": "assistant", "kind": "tool", "content": "tool call"},
        {"role": "assistant", "content": ""},
        {"role": "user", "kind": 3, "content": "odd kind"}
    ]})");
    const auto content = searchableTextBlocks(candidateAt(path, NoteSearchItemKind::chat));
    EXPECT_EQ(content.outcome, Outcome::blocks);
    EXPECT_EQ(texts(content),
              (QStringList{u"question"_qs, u"answer"_qs, u"rules"_qs, u"odd kind"_qs}));
    EXPECT_FALSE(content.blocks[0].isFileText);

    // A broken chat counts as read but empty, not as unreadable. In the third sample the element 1
    // spoils the whole list, so even the valid message "x" beside it is lost.
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray(R"({"messages": {}})"),
          QByteArray(R"({"messages": [1, {"role": "user", "content": "x"}]})")}) {
        folder.write(u"bad.llm"_qs, bad);
        const auto badContent = searchableTextBlocks(
            candidateAt(folder.filePath(u"bad.llm"_qs), NoteSearchItemKind::chat));
        EXPECT_EQ(badContent.outcome, Outcome::blocks);
        EXPECT_TRUE(badContent.blocks.empty()) << bad.toStdString();
    }
}

// Columns follow boardOrder, so B comes before A, and the unlisted C goes last. Each column gives
// its name and then its cards: B lists "second" and "first", and its unlisted cards follow by name
// with 9 before 10. The order lists name cards without their extension, and .JSON in capitals is
// accepted. A locked card, an empty body, a file that isn't JSON and a hidden column add nothing.
TEST(ContentReaderTest, BoardGivesColumnsAndCardsInBoardOrder) {
    TemporaryFolder folder;
    folder.write(u"Plan.kanban/main.json"_qs, R"({"boardOrder": ["B", "A"]})");
    folder.write(u"Plan.kanban/boards/A/main.json"_qs, R"({"name": "Column A"})");
    folder.write(u"Plan.kanban/boards/A/card.json"_qs, R"({"body": "card of A"})");
    folder.write(u"Plan.kanban/boards/B/main.json"_qs,
                 R"({"name": "Column B", "cardOrder": ["second", "first"]})");
    folder.write(u"Plan.kanban/boards/B/first.json"_qs, R"({"body": "first card"})");
    folder.write(u"Plan.kanban/boards/B/second.json"_qs, R"({"body": "second card"})");
    folder.write(u"Plan.kanban/boards/B/x10.json"_qs, R"({"body": "unlisted ten"})");
    folder.write(u"Plan.kanban/boards/B/x9.JSON"_qs, R"({"body": "unlisted nine"})");
    folder.write(u"Plan.kanban/boards/B/locked.json"_qs, "QuillmarSecretContent:v1:e30=");
    folder.write(u"Plan.kanban/boards/B/empty.json"_qs, R"({"body": ""})");
    folder.write(u"Plan.kanban/boards/B/notes.txt"_qs, "not a card");
    folder.write(u"Plan.kanban/boards/C/main.json"_qs, R"({"name": "Column C"})");
    folder.write(u"Plan.kanban/boards/.hidden/main.json"_qs, R"({"name": "Hidden"})");

    const auto content = searchableTextBlocks(
        candidateAt(folder.filePath(u"Plan.kanban"_qs), NoteSearchItemKind::board));
    EXPECT_EQ(content.outcome, Outcome::blocks);
    EXPECT_EQ(texts(content),
              (QStringList{u"Column B"_qs, u"second card"_qs, u"first card"_qs, u"unlisted nine"_qs,
                           u"unlisted ten"_qs, u"Column A"_qs, u"card of A"_qs, u"Column C"_qs}));

    // A secret main document makes the whole board secret, even though the column and card files
    // beside it are still readable.
    folder.write(u"Plan.kanban/main.json"_qs, "QuillmarSecretContent:v1:e30=");
    EXPECT_EQ(searchableTextBlocks(
                  candidateAt(folder.filePath(u"Plan.kanban"_qs), NoteSearchItemKind::board))
                  .outcome,
              Outcome::secret);
}

// Each field of a column document counts on its own: a card order of the
// wrong type keeps the column's name, and a name of the wrong type keeps the
// column's card order.
TEST(ContentReaderTest, BoardColumnKeepsFieldsBesideAWrongTypedOne) {
    TemporaryFolder folder;
    folder.write(u"Plan.kanban/main.json"_qs, R"({"boardOrder": ["A", "B", "C"]})");
    // With 7 in place of a list no card order is left, and the cards fall back to the order of
    // their names.
    folder.write(u"Plan.kanban/boards/A/main.json"_qs, R"({"name": "Column A", "cardOrder": 7})");
    folder.write(u"Plan.kanban/boards/A/card.json"_qs, R"({"body": "card of A"})");
    // The column gives no text for its name, but its list still puts "second" before "first", the
    // reverse of the order by name.
    folder.write(u"Plan.kanban/boards/B/main.json"_qs,
                 R"({"name": ["Column B"], "cardOrder": ["second", "first"]})");
    folder.write(u"Plan.kanban/boards/B/first.json"_qs, R"({"body": "first card"})");
    folder.write(u"Plan.kanban/boards/B/second.json"_qs, R"({"body": "second card"})");
    // One element that isn't a string discards the whole list. If "z" still counted, z card would
    // come first; the expected texts have a card before it, which is the order by name.
    folder.write(u"Plan.kanban/boards/C/main.json"_qs,
                 R"({"name": "Column C", "cardOrder": ["z", 1]})");
    folder.write(u"Plan.kanban/boards/C/a.json"_qs, R"({"body": "a card"})");
    folder.write(u"Plan.kanban/boards/C/z.json"_qs, R"({"body": "z card"})");

    const auto content = searchableTextBlocks(
        candidateAt(folder.filePath(u"Plan.kanban"_qs), NoteSearchItemKind::board));
    EXPECT_EQ(content.outcome, Outcome::blocks);
    EXPECT_EQ(texts(content),
              (QStringList{u"Column A"_qs, u"card of A"_qs, u"second card"_qs, u"first card"_qs,
                           u"Column C"_qs, u"a card"_qs, u"z card"_qs}));
}

// A key listed twice keeps its first place: "b" stands at 0 and 2 and still comes before "a" at 1.
// The items that aren't listed follow by name, with x9 before x10. The third argument gives the
// key to look up for an item, and here each item is its own key.
TEST(ContentReaderTest, SortsByOrderThenByName) {
    const auto identity = [](const QString& name) { return name; };
    EXPECT_EQ(sortedByOrder({u"c"_qs, u"x10"_qs, u"a"_qs, u"x9"_qs, u"b"_qs},
                            {u"b"_qs, u"a"_qs, u"b"_qs}, identity),
              (QStringList{u"b"_qs, u"a"_qs, u"c"_qs, u"x9"_qs, u"x10"_qs}));
}

} // namespace
} // namespace quillmar::NoteContentSearch
