#include "documents/UnwrittenNoteTexts.h"
#include "platform/core/UserDefaults.h"
#include "support/DevicesByUuid.h"
#include "support/FakeMountTable.h"
#include "support/TestSupport.h"

#include <QFile>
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

// A text that waited for its note's stick waits after a restart for that
// stick, known by the UUID of its file system where the system names its
// device by one: back as another device, without the note at its path, the
// stick ends the wait, and the text goes to a note of its own. A drive
// recorded without a UUID, as earlier versions recorded every drive, is
// known as before where none names its device.
TEST_F(UnwrittenNoteTextsTest, AfterARestartATextWaitsForTheStickOfItsUuid) {
    const FakeMountTable mountTable;
    const DevicesByUuid devices;
    const QString note = folder.filePath("Stick/Trip.md");
    const struct {
        const char* name;
        QString recordedUuid;
        // The UUID that names the device the stick is back as, if any.
        QString uuid;
        QString device;
    } rows[] = {
        {"named by its UUID, back as another device", "2E1F-A0C3", "2E1F-A0C3", "sdc1"},
        {"recorded without a UUID, back where none names its device", {}, {}, "sdb1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mountTable.write({});
        {
            UnwrittenNoteTexts texts(draftStore());
            const DriveOfPath::Volume stick{devices.device("sdb1"), "exfat", "/", row.recordedUuid};
            ASSERT_TRUE(texts.keep({note, "# Trip\ntyped", "its drive is away"},
                                   {{FileIdentity{}.withContent("# Trip\n"), stick}}));
        }
        if (!row.uuid.isEmpty()) {
            ASSERT_TRUE(devices.link(row.uuid, row.device));
        }
        mountTable.write({{{devices.device(row.device), "exfat", "/"}}});

        UnwrittenNoteTexts restarted(draftStore());
        std::optional<UnwrittenNoteTexts::WaitEnded> ended;
        restarted.onWaitEnded = [&](const UnwrittenNoteTexts::WaitEnded& wait) { ended = wait; };
        ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->outcome, UnwrittenNoteTexts::WaitEnded::Outcome::noteIsGone);
        QFile kept(ended->keptIn);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "# Trip\ntyped");
        EXPECT_FALSE(restarted.awaitsDrive(note));
        EXPECT_FALSE(folder.read("Draft.md").contains("typed"));
        ASSERT_TRUE(QFile::remove(ended->keptIn));
    }
}

} // namespace
} // namespace quillmar::test
