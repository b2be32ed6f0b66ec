#include "platform/core/BackgroundFileWriter.h"
#include "support/BackgroundPoolGate.h"
#include "support/TestSupport.h"

#include <QSemaphore>
#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>

namespace quillmar {
namespace {

using test::BackgroundPoolGate;
using test::TemporaryFolder;

// The names of the files whose writes ended, in order, as the writer's
// thread reports them.
class EndedWrites {
public:
    BackgroundFileWriter::Completion of(const QString& name) {
        return [this, name](const std::expected<void, FileError>& written) {
            const std::lock_guard lock(mutex_);
            names_.append(written ? name : name + " failed");
        };
    }
    QStringList names() {
        const std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    QStringList names_;
};

// While the writer's thread is busy, files asked for again are not written
// once per change but once with their latest bytes, in the order they were
// first asked for.
TEST(BackgroundFileWriter, WritesEachFileOnceWithItsLatestBytesInTheOrderAsked) {
    TemporaryFolder folder;
    BackgroundFileWriter writer;
    EndedWrites ended;
    {
        const BackgroundPoolGate busy(writer.threadPool());
        const std::pair<const char*, QByteArray> changes[] = {{"a", "1"}, {"b", "1"}, {"a", "2"},
                                                              {"c", "1"}, {"a", "3"}, {"b", "2"}};
        for (const auto& [name, bytes] : changes) {
            writer.write(folder.filePath(name), bytes, ended.of(name));
        }
        EXPECT_FALSE(QFile::exists(folder.filePath("a")));
    }
    ASSERT_TRUE(test::waitUntil([&] { return ended.names().size() == 3; }));
    writer.flush();
    EXPECT_EQ(ended.names(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(folder.read("a"), "3");
    EXPECT_EQ(folder.read("b"), "2");
}

// A flush (as at the quit) writes what waits on its own thread when the
// writer's thread cannot take it, and a file asked for while its write runs
// is written again after it, so the last bytes asked for are the ones kept.
TEST(BackgroundFileWriter, AFlushWritesWhatWaitsAndTheLastBytesAskedForWin) {
    TemporaryFolder folder;
    BackgroundFileWriter writer;
    EndedWrites ended;
    const QString path = folder.filePath("state.json");
    {
        const BackgroundPoolGate busy(writer.threadPool());
        writer.write(path, "held", ended.of("held"));
        writer.flush();
        EXPECT_EQ(ended.names(), QStringList{"held"});
        EXPECT_EQ(folder.read("state.json"), "held");
    }

    QSemaphore landed;
    QSemaphore release;
    writer.write(path, "first", [&](const std::expected<void, FileError>&) {
        landed.release();
        release.acquire();
    });
    landed.acquire();
    // The first write has replaced the file and not ended yet.
    writer.write(path, "second", ended.of("second"));
    release.release();
    writer.flush();
    EXPECT_EQ(ended.names(), (QStringList{"held", "second"}));
    EXPECT_EQ(folder.read("state.json"), "second");
}

} // namespace
} // namespace quillmar
