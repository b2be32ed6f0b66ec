// The work queued on a chat file: one piece at a time in the order asked,
// each at the file's path when its turn comes, and waited for at the quit up
// to a bound.
#include "storage/ChatFileQueue.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QStringList>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;
using test::waitUntil;

// Pieces that note, on the main thread, their turn with the file's name then
// and their end; a holding piece waits off the main thread for the gate.
class Pieces {
public:
    ChatFileQueue::Turn piece(const QString& name, bool holds = false) {
        return [this, name, holds](const QString& path) -> std::optional<ChatFileQueue::Work> {
            log.append(name + " at " + QFileInfo(path).fileName());
            return [this, name, holds] {
                if (holds)
                    gate.acquire();
                return ChatFileQueue::End([this, name] { log.append(name + " ended"); });
            };
        };
    }

    QSemaphore gate;
    QStringList log;
};

TEST(ChatFileQueue, RunsPiecesInOrderAtTheFilesPathWhenTheirTurnComes) {
    TemporaryFolder folder;
    const QUrl untitled = QUrl::fromLocalFile(folder.filePath("Untitled.llm"));
    const QUrl titled = QUrl::fromLocalFile(folder.filePath("Titled.llm"));
    Pieces pieces;
    int key = 0;
    const auto queue = ChatFileQueue::of(untitled);
    queue->enqueue(pieces.piece("first", true));
    // Asked again with its key before its turn: one piece, in the first one's place.
    queue->enqueue(pieces.piece("save"), &key);
    queue->enqueue(pieces.piece("save again"), &key);
    queue->enqueue(pieces.piece("last"));
    EXPECT_TRUE(ChatFileQueue::isBusy(untitled));

    // The file is renamed while the first piece runs: the others follow it.
    ChatFileQueue::relocate(untitled, titled);
    EXPECT_FALSE(ChatFileQueue::isBusy(untitled));
    EXPECT_TRUE(ChatFileQueue::isBusy(titled));
    pieces.gate.release();
    ASSERT_TRUE(waitUntil([&] { return !ChatFileQueue::isBusy(titled); }));
    EXPECT_EQ(pieces.log,
              QStringList({"first at Untitled.llm", "first ended", "save again at Titled.llm",
                           "save again ended", "last at Titled.llm", "last ended"}));
}

TEST(ChatFileQueue, TheQuitWaitsForThePiecesUpToItsBound) {
    TemporaryFolder folder;
    const QUrl file = QUrl::fromLocalFile(folder.filePath("Chat.llm"));
    Pieces pieces;
    ChatFileQueue::of(file)->enqueue(pieces.piece("held", true));
    ChatFileQueue::of(file)->enqueue(pieces.piece("next"));
    EXPECT_FALSE(ChatFileQueue::finishAll(std::chrono::milliseconds(50)));
    EXPECT_EQ(pieces.log, QStringList{"held at Chat.llm"});

    pieces.gate.release();
    EXPECT_TRUE(ChatFileQueue::finishAll(std::chrono::minutes(3)));
    EXPECT_EQ(pieces.log,
              QStringList({"held at Chat.llm", "held ended", "next at Chat.llm", "next ended"}));
    EXPECT_FALSE(ChatFileQueue::isBusy(file));
}

} // namespace
} // namespace quillmar
