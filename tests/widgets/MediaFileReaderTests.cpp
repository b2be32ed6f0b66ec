/*
 * Checks which files the media reader accepts for each kind and which error it gives for the rest.
 * Real files are made in a temporary folder, among them sparse ones of a gigabyte, a named pipe, a
 * link to a device and a directory. Pictures go through read, PDFs through openPdf and players'
 * files through check, and each of the three returns either its result or a FileError with code,
 * path and description.
 */
#include "support/TestSupport.h"
#include "widgets/MediaFileReader.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace quillmar;

namespace {

// One refused file: its name in the folder, the kind that picks the call, and the errno value and
// text expected back.
struct RefusalCase {
    const char* name;
    MDMediaKind kind;
    int code;
    QString reason;
};

// A file of a gigabyte that takes no room on the disk.
QString sparseGigabyte(const test::TemporaryFolder& folder, const QString& name) {
    const QString path = folder.write(name, {});
    QFile file(path);
    // Growing the file by resize writes no data. A failure is recorded, but the path is still
    // returned and the test goes on.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(1LL << 30))
        ADD_FAILURE() << "cannot make " << name.toStdString();
    return path;
}

} // namespace

// Pictures are read whole, the PDF loader reads what it shows and players
// stream: only regular files are opened, and only pictures have a size limit.
TEST(MediaFileReader, ReadsRegularFilesWithinTheLimitOfTheirKind) {
    test::TemporaryFolder folder;
    EXPECT_EQ(MediaFileReader::read(folder.write("a.png", "picture"), MDMediaKind::image),
              QByteArray("picture"));
    const QString huge = sparseGigabyte(folder, "huge.mp4");
    EXPECT_TRUE(MediaFileReader::check(huge, MDMediaKind::video));
    EXPECT_TRUE(MediaFileReader::check(huge, MDMediaKind::audio));
    const auto pdf = MediaFileReader::openPdf(huge);
    ASSERT_TRUE(pdf);
    // The handle comes back open, with the full size known and the position at the start.
    EXPECT_EQ((*pdf)->size(), 1LL << 30);
    EXPECT_EQ((*pdf)->pos(), 0) << "nothing is read before the loader asks";
    // The limit is the size at which a download stops, too.
    const QString limit = folder.write("limit.png", {});
    // The limit itself is still allowed; only a larger file is refused.
    ASSERT_TRUE(QFile::resize(limit, mediaBytesLimit));
    EXPECT_EQ(MediaFileReader::read(limit, MDMediaKind::image)->size(), mediaBytesLimit);
}

TEST(MediaFileReader, RefusesAtOnceWhatIsNoFileOrTooLargeAndSaysWhy) {
    test::TemporaryFolder folder;
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that did not
    // look at the file's type first could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.png")).constData(), 0600), 0);
    // Reading this device never ends, and the link has a picture's name. The refusal has to come
    // from the type of the link's target.
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.png")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.pdf"));
    sparseGigabyte(folder, "huge.png");
    const RefusalCase cases[] = {
        {"pipe.png", MDMediaKind::image, EINVAL, "Not a regular file"},
        {"zero.png", MDMediaKind::unknown, EINVAL, "Not a regular file"},
        {"folder.pdf", MDMediaKind::pdf, EISDIR, "A folder, not a file"},
        {"pipe.png", MDMediaKind::pdf, EINVAL, "Not a regular file"},
        {"zero.png", MDMediaKind::pdf, EINVAL, "Not a regular file"},
        {"huge.png", MDMediaKind::image, EFBIG, "Larger than 64 MiB"},
        {"missing.png", MDMediaKind::image, ENOENT, "The file cannot be read"},
        {"pipe.png", MDMediaKind::video, EINVAL, "Not a regular file"},
    };
    for (const RefusalCase& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = folder.filePath(item.name);
        // Brings the three calls down to one optional error. An empty result means the file was
        // accepted, which the assertion below treats as a failure. The unknown kind goes through
        // read, like pictures.
        const std::optional<FileError> refusal = [&]() -> std::optional<FileError> {
            if (item.kind == MDMediaKind::video) {
                const auto checked = MediaFileReader::check(path, item.kind);
                return checked ? std::nullopt : std::optional(checked.error());
            }
            if (item.kind == MDMediaKind::pdf) {
                const auto opened = MediaFileReader::openPdf(path);
                return opened ? std::nullopt : std::optional(opened.error());
            }
            const auto bytes = MediaFileReader::read(path, item.kind);
            return bytes ? std::nullopt : std::optional(bytes.error());
        }();
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code, item.code);
        EXPECT_EQ(refusal->path, path);
        EXPECT_EQ(refusal->description, item.reason);
    }
    // lstat looks at the entry itself and does not open it.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath("pipe.png")).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is left in place";
}
