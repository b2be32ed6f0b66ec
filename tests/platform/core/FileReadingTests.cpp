/*
 * Runs readFileBytes and readUtf8File on files made in a temporary folder. The first test fixes
 * what a successful read returns, through a link, with a byte limit and with a byte order mark.
 * The second fixes the refusals, which come back as an error value that names the path asked for.
 */
#include "platform/core/FileReading.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillmar;

TEST(FileReading, ReadsRegularFilesThroughLinksUpToTheLimit) {
    test::TemporaryFolder folder;
    const QString note = folder.write("note.md", "\xef\xbb\xbfhello");
    ASSERT_TRUE(QFile::link(note, folder.filePath("link.md")));
    EXPECT_EQ(readFileBytes(folder.filePath("link.md")), QByteArray("\xef\xbb\xbfhello"));
    // The limit counts bytes and cuts the result short instead of failing: three bytes of the mark
    // and the "h" make four.
    EXPECT_EQ(readFileBytes(note, 4), QByteArray("\xef\xbb\xbfh"));
    EXPECT_EQ(readUtf8File(note), QStringLiteral("hello"));
    EXPECT_EQ(readFileBytes(folder.write("empty.md", "")), QByteArray());
}

TEST(FileReading, RefusesSpecialFilesAtOnceAndLeavesThemInPlace) {
    test::TemporaryFolder folder;
    const QString fifo = folder.filePath("fifo.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
        // mid(5) drops "/dev/", so the link to "/dev/zero" is named "zero".
        ASSERT_TRUE(QFile::link(device, folder.filePath(QString::fromLatin1(device).mid(5))));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.md"));

    for (const QString name : {"fifo.md", "zero", "urandom", "null", "folder.md", "missing.md"}) {
        SCOPED_TRACE(name.toStdString());
        const auto bytes = readFileBytes(folder.filePath(name));
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().path, folder.filePath(name));
        EXPECT_FALSE(bytes.error().description.isEmpty());
        EXPECT_FALSE(readUtf8File(folder.filePath(name)).has_value());
    }
    struct stat status {};
    // lstat looks at the path itself without opening it.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(readFileBytes(folder.filePath("missing.md")).error().code, ENOENT);
}
