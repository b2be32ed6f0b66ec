#include "platform/core/PosixFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

// A note is gone when no file is where its path leads: a link left where
// the note was, or a note that is a link whose file was deleted (or whose
// drive was unplugged), must not pass for a file that is there, as a write
// through it makes the file anew.
TEST(PosixFile, IsNothingAtTellsAFileGoneBehindItsLinks) {
    TemporaryFolder folder;
    folder.write("Notes/Plan.md", "# Plan\n");
    const auto link = [&](const QString& target, const QString& name) {
        ASSERT_TRUE(QFile::link(target, folder.filePath(name))) << name.toStdString();
    };
    link("Notes/Plan.md", "To plan.md");
    link("To plan.md", "To the link.md");
    link("Notes/Gone.md", "To a gone note.md");
    link("To a gone note.md", "To a link to a gone note.md");
    link(folder.filePath("Away/Notes/Plan.md"), "To a folder away.md");
    link("Loop.md", "Loop.md");
    const struct {
        const char* path;
        bool isNothing;
    } rows[] = {
        {"Notes/Plan.md", false},
        {"Notes", false},
        {"Notes/Gone.md", true},
        {"Away/Plan.md", true},
        {"Notes/Plan.md/Below.md", true},
        {"To plan.md", false},
        {"To the link.md", false},
        {"To a gone note.md", true},
        {"To a link to a gone note.md", true},
        {"To a folder away.md", true},
        // Never a file to write, but not one that went away either.
        {"Loop.md", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(posix::isNothingAt(QFile::encodeName(folder.filePath(row.path))), row.isNothing)
            << row.path;
    }
}

} // namespace
} // namespace quillmar
