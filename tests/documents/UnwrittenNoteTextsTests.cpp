#include "documents/UnwrittenNoteTexts.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

class UnwrittenNoteTextsTest : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(std::make_shared<UserDefaults>(folder.filePath("defaults.json")));
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    DraftStore draftStore() const { return DraftStore(QUrl::fromLocalFile(folder.path())); }

    TemporaryFolder folder;
};

// The draft file holds the draft's own text and, after it, the texts kept of
// items that could not be written; the next start showed them all as the
// draft's own. It tells the texts that wait for their note's drive apart
// (they go to the note, not into the draft editor), unless another program
// changed the draft file meanwhile: then it is the draft's own text whole,
// and nothing waits.
TEST_F(UnwrittenNoteTextsTest, TheNextStartTellsTheTextsThatWaitForADriveApartFromTheDraft) {
    const QString note = folder.filePath("Stick/Trip.md");
    const UnwrittenNoteTexts::AwaitedNote awaited{FileIdentity{}.withContent("# Trip\n"),
                                                  std::nullopt};
    const struct {
        const char* name;
        QByteArray appendedElsewhere;
        QString ownTextAfter;
        bool awaitsAfter;
    } rows[] = {
        {"as written", "", "mine\n\ncard text", true},
        {"changed elsewhere", " and more", "mine\n\ncard text\n\n# Trip\ntyped and more", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            UnwrittenNoteTexts texts(draftStore());
            ASSERT_TRUE(texts.setDraftText("mine"));
            ASSERT_TRUE(texts.keep({note, "# Trip\ntyped", "its drive is away"}, awaited));
            ASSERT_TRUE(
                texts.keep({folder.filePath("Card.json"), "card text", "read-only"}, std::nullopt));
            EXPECT_EQ(folder.read("Draft.md"), "mine\n\ncard text\n\n# Trip\ntyped");
        }
        folder.write("Draft.md", folder.read("Draft.md") + row.appendedElsewhere);

        UnwrittenNoteTexts restarted(draftStore());
        EXPECT_EQ(restarted.draftText(), row.ownTextAfter);
        EXPECT_EQ(restarted.awaitsDrive(note), row.awaitsAfter);
        // The draft file stays as it was until the person's next edit.
        ASSERT_TRUE(restarted.setDraftText(restarted.draftText() + "!"));
        EXPECT_EQ(folder.read("Draft.md"),
                  (row.ownTextAfter + "!" + (row.awaitsAfter ? "\n\n# Trip\ntyped" : "")).toUtf8());
        restarted.drop(note);
        ASSERT_TRUE(restarted.setDraftText(QString()));
    }
}

} // namespace
} // namespace quillmar::test
