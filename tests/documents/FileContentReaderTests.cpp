#include "documents/FileContentReader.h"
#include "secret/SecretContentService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

LoadedFileContent readAt(const QString& path) {
    FileContentReader::Request request;
    request.url = QUrl::fromLocalFile(path);
    return FileContentReader::read(request);
}

const char* kindName(const LoadedFileContent& content) {
    static constexpr const char* names[] = {"chat",   "note",    "plainText", "kanban",
                                            "secret", "generic", "failed"};
    return names[content.index()];
}

QString secretEnvelope(const TemporaryFolder& folder, const QString& name) {
    const QString path = folder.write(name, "sealed text");
    SecretContentService service;
    EXPECT_TRUE(service.enableSecretContent(path, QStringLiteral("pw")));
    return path;
}

// The classification table: each row is a file as it lies on disk and the
// kind of content the pane shows for it.
TEST(FileContentReaderTests, ClassifiesByExactExtensionAndContent) {
    TemporaryFolder folder;
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* kind;
    };
    const Row rows[] = {
        {"Note.md", "# Plan\n", "note"},
        {"Note.MD", "# Plan\n", "plainText"},
        {"empty.txt", "", "plainText"},
        {"binary.txt", QByteArray("text\0more", 9), "generic"},
        {"latin1.txt", "caf\xe9", "generic"},
        {"latin1.md", "caf\xe9", "failed"},
        {"chat.llm", "{}", "chat"},
        {"latin1.llm", "\xff", "failed"},
        {"envelope.txt", "QuillmarSecretContent:v1:AAAA", "plainText"},
    };
    for (const Row& row : rows) {
        const auto content = readAt(folder.write(row.name, row.bytes));
        EXPECT_STREQ(kindName(content), row.kind) << row.name;
    }
}

// A large file that is no note goes to the preview once its first bytes tell
// that it is not text; a damaged PDF of 400 MB or a binary was read whole
// before. Only a file whose start is text is read on.
TEST(FileContentReaderTests, AFileThatIsNotTextIsToldByItsFirstBytes) {
    constexpr qint64 megabyte = 1024 * 1024;
    TemporaryFolder folder;
    const QString damagedPdf = folder.write("damaged.pdf", "%PDF-1.7\n");
    ASSERT_TRUE(QFile::resize(damagedPdf, 400 * megabyte));
    const QByteArray textHead(64 * 1024 - 1, 'x');
    const struct {
        QString path;
        const char* kind;
        bool readsWhole;
    } rows[] = {
        {damagedPdf, "generic", false},
        // Not UTF-8 from the first byte on, with no zero byte to stop at.
        {folder.write("blob.bin", QByteArray(32 * megabyte, '\x81')), "generic", false},
        {folder.write("late zero.txt", textHead + QByteArray("more\0", 5)), "generic", true},
        // A character cut at the end of the first bytes, whole in the file.
        {folder.write("cut.txt", textHead + "\xc3\xa9 end"), "plainText", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const qint64 before = test::bytesTakenIn(test::IoScope::thread);
        EXPECT_STREQ(kindName(readAt(row.path)), row.kind);
        if (!row.readsWhole) {
            EXPECT_LT(test::bytesTakenIn(test::IoScope::thread) - before, 2 * megabyte);
        }
    }
}

TEST(FileContentReaderTests, NoteCarriesTextSelectionsAndDate) {
    TemporaryFolder folder;
    FileContentReader::Request request;
    request.url = QUrl::fromLocalFile(folder.write("a.md", "caf\xc3\xa9\n"));
    request.selectedRanges = QList<Range>{Range(1, 2)};
    const auto content = FileContentReader::read(request);
    const auto* note = std::get_if<NoteFileContent>(&content);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text, QStringLiteral(u"café\n"));
    EXPECT_EQ(note->selectedRanges, request.selectedRanges);
    EXPECT_TRUE(note->modifiedDate.has_value());
    EXPECT_EQ(note->prepared, nullptr);
}

TEST(FileContentReaderTests, SecretEnvelopesOfNotesChatsAndBoardsAreSecretContent) {
    TemporaryFolder folder;
    EXPECT_STREQ(kindName(readAt(secretEnvelope(folder, "a.md"))), "secret");
    EXPECT_STREQ(kindName(readAt(secretEnvelope(folder, "a.llm"))), "secret");

    ASSERT_TRUE(QDir(folder.path()).mkpath("Board.kanban"));
    EXPECT_STREQ(kindName(readAt(folder.path() + "/Board.kanban")), "kanban");
    secretEnvelope(folder, "Board.kanban/main.json");
    EXPECT_STREQ(kindName(readAt(folder.path() + "/Board.kanban")), "secret");

    // A damaged envelope still counts as secret: it is never shown as text.
    EXPECT_STREQ(kindName(readAt(folder.write("broken.md", "QuillmarSecretContent:v1:%%"))),
                 "secret");
}

TEST(FileContentReaderTests, FilesThatAreNotLocalFail) {
    TemporaryFolder folder;
    // A cloud placeholder stands for a file that nothing here will download.
    folder.write(".Photo.png.icloud", "placeholder");
    folder.write(".Plan.md.icloud", "placeholder");
    const auto other = readAt(folder.path() + "/Photo.png");
    ASSERT_STREQ(kindName(other), "failed");
    EXPECT_EQ(std::get<FailedFileContent>(other).message, FileContentReader::unableToLoadMessage());
    EXPECT_STREQ(kindName(readAt(folder.path() + "/Plan.md")), "failed");
    // A missing file of another kind has nothing to show but the preview's
    // placeholder.
    EXPECT_STREQ(kindName(readAt(folder.path() + "/gone.png")), "generic");
}

TEST(FileContentReaderTests, SpecialFilesGoToThePreviewWithoutBeingRead) {
    TemporaryFolder folder;
    const QString fifo = folder.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading would wait for a writer forever.
    EXPECT_STREQ(kindName(readAt(fifo)), "generic");
}

// A file of another kind replaced between its read and the second look at
// its date fails with the message that asks to try again; read again, it
// shows what it holds now.
TEST(FileContentReaderTests, AFileReplacedWhileItIsReadFailsUntilReadAgain) {
    TemporaryFolder folder;
    const QString path = folder.write("list.txt", "first\n");
    FileContentReader::Request request;
    request.url = QUrl::fromLocalFile(path);
    request.didReadOtherFile = [&] {
        // As an editor saves: a new file renamed over the old one, here with
        // a date a second later, past the clock's granularity.
        const QDateTime read = QFileInfo(path).lastModified();
        QSaveFile replacement(path);
        ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
        replacement.write("second\n");
        ASSERT_TRUE(replacement.commit());
        QFile replaced(path);
        ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
        ASSERT_TRUE(replaced.setFileTime(read.addSecs(1), QFileDevice::FileModificationTime));
    };
    const auto changed = FileContentReader::read(request);
    ASSERT_STREQ(kindName(changed), "failed");
    EXPECT_EQ(std::get<FailedFileContent>(changed).message,
              FileContentReader::changedWhileLoadingMessage());

    request.didReadOtherFile = nullptr;
    const auto again = FileContentReader::read(request);
    ASSERT_STREQ(kindName(again), "plainText");
    EXPECT_EQ(std::get<PlainTextFileContent>(again).text, "second\n");
}

} // namespace
} // namespace quillmar
