/*
 * Checks the desktop's shared list of recently used documents, an XBEL file that other programs
 * write too. The fixture points a RecentlyUsedFiles at a list in a temporary folder; a test calls
 * add() and judges the bytes left on disk, either as they are or parsed by elements() and filtered
 * by named(). A successful add() changes or appends one entry and leaves no lock file. A refused
 * one returns an error that names the list, and the list keeps its bytes. Tests that check time
 * stamps pass the times in, so the expected values are fixed.
 */
#include "app/shell/RecentlyUsedFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Elements are looked up by these URIs and not by prefix, since one list may write bm: where
// another writes bookmark:.
constexpr auto bookmarkNamespace = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr auto mimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";

// One element of a list as a namespace-aware reader (GLib's, KDE's) sees it.
struct Element {
    QString namespaceUri;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;

    // A missing attribute gives an empty string, so a check on it fails as an ordinary comparison.
    QString operator[](const char* attribute) const {
        return attributes.value(QString::fromLatin1(attribute)).toString();
    }
};

// Flattens the list into its elements in document order; nesting is lost. Text goes to the element
// started last, which is right for leaves such as title, but text after a child's end would land
// on the child. A parse error ends the loop too, since atEnd() is then true; it is recorded as a
// failure, and the elements found so far are returned.
std::vector<Element> elements(const QByteArray& bytes) {
    std::vector<Element> found;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            found.push_back({reader.namespaceUri().toString(),
                             reader.name().toString(),
                             reader.attributes(),
                             {}});
        } else if (reader.isCharacters() && !reader.isWhitespace() && !found.empty()) {
            found.back().text += reader.text();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return found;
}

// The elements named name in namespace uri (empty: no namespace).
std::vector<Element> named(const std::vector<Element>& all, const QString& uri,
                           const QString& name) {
    // Document order is kept, so index 0 is the first match in the list. The result may be empty:
    // callers either ASSERT its size before using [] or use at(), which throws when the element is
    // missing.
    std::vector<Element> matching;
    for (const Element& element : all) {
        if (element.namespaceUri == uri && element.name == name) {
            matching.push_back(element);
        }
    }
    return matching;
}

class RecentlyUsedFilesTest : public testing::Test {
protected:
    QString listPath() const { return folder.filePath(QStringLiteral("data/recently-used.xbel")); }
    QByteArray listBytes() const {
        // A list that cannot be opened reads as no bytes, which listed() then reports as a parse
        // error.
        QFile file(listPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::vector<Element> listed() const { return elements(listBytes()); }
    // Makes only the URL. No test writes a file under notes, so add() has to work without the file
    // being there.
    QUrl note(const QString& name) const {
        return QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes/") + name));
    }

    // Has to stand before list, whose initializer calls listPath() and so reads folder; members
    // are built in the order of their declaration.
    test::TemporaryFolder folder;
    RecentlyUsedFiles list{listPath(), std::chrono::milliseconds(50)};
    // The 250 ms show that stamps keep their fraction, as in 09:30:00.250Z. second is exactly one
    // hour later.
    const QDateTime first = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
    const QDateTime second = first.addSecs(3600);
};

// A new list names the file, its type and this application with one use; a
// second opening marks it visited again and counts two uses, in one entry.
TEST_F(RecentlyUsedFilesTest, ListsAFileOnceAndCountsItsUses) {
    const QUrl file = note(QStringLiteral("Café plans.md"));
    // Nothing in this test makes the data folder or the list beforehand, so this call has to.
    ASSERT_TRUE(list.add(file, "text/markdown", RecentlyUsedFiles::quillmar(), first));

    auto all = listed();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].name, "xbel");
    EXPECT_EQ(all[0]["version"], "1.0");
    auto bookmarks = named(all, "", "bookmark");
    ASSERT_EQ(bookmarks.size(), 1u);
    // Parsed back it is the same URL. The next line checks the spelling in the list, where é is
    // its two UTF-8 bytes, %C3%A9, and the blank is %20.
    EXPECT_EQ(QUrl(bookmarks[0]["href"]), file);
    EXPECT_TRUE(bookmarks[0]["href"].contains("Caf%C3%A9%20plans.md"));
    EXPECT_EQ(bookmarks[0]["added"], "2025-03-01T09:30:00.250Z");
    EXPECT_EQ(bookmarks[0]["visited"], "2025-03-01T09:30:00.250Z");
    EXPECT_EQ(named(all, "", "metadata").at(0)["owner"], "http://freedesktop.org");
    EXPECT_EQ(named(all, mimeNamespace, "mime-type").at(0)["type"], "text/markdown");
    auto applications = named(all, bookmarkNamespace, "application");
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0]["name"], "Quillmar");
    EXPECT_EQ(applications[0]["exec"], "'quillmar %u'");
    EXPECT_EQ(applications[0]["count"], "1");

    ASSERT_TRUE(list.add(file, "text/markdown", RecentlyUsedFiles::quillmar(), second));
    all = listed();
    bookmarks = named(all, "", "bookmark");
    ASSERT_EQ(bookmarks.size(), 1u);
    // Only added still holds the first opening; modified and visited have both moved on by the
    // hour.
    EXPECT_EQ(bookmarks[0]["added"], "2025-03-01T09:30:00.250Z");
    EXPECT_EQ(bookmarks[0]["modified"], "2025-03-01T10:30:00.250Z");
    EXPECT_EQ(bookmarks[0]["visited"], "2025-03-01T10:30:00.250Z");
    applications = named(all, bookmarkNamespace, "application");
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0]["count"], "2");
    EXPECT_EQ(named(all, mimeNamespace, "mime-type").size(), 1u);
    EXPECT_FALSE(QFile::exists(listPath() + ".lock"));
}

// The entries of other programs stay whole, with their own prefixes; a file
// another program listed gets this application beside that program's.
TEST_F(RecentlyUsedFilesTest, KeepsWhatOtherProgramsListed) {
    const QUrl shared = note(QStringLiteral("shared.md"));
    // The prefixes bm and mt, the comment, the group and the title would all be lost or changed if
    // the list were rebuilt from known fields alone. The second bookmark is the file added below,
    // which Editor has listed with 3 uses.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" xmlns:bm=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
        " xmlns:mt=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <!-- kept -->\n"
        "  <bookmark href=\"file:///srv/photo.png\" added=\"2024-01-02T03:04:05Z\""
        " modified=\"2024-01-02T03:04:05Z\" visited=\"2024-01-02T03:04:05Z\">\n"
        "    <title>Holiday &amp; more</title>\n"
        "    <info><metadata owner=\"http://freedesktop.org\">\n"
        "      <mt:mime-type type=\"image/png\"/>\n"
        "      <bm:groups><bm:group>Graphics</bm:group></bm:groups>\n"
        "      <bm:applications><bm:application name=\"Viewer\" exec=\"&apos;viewer %u&apos;\""
        " modified=\"2024-01-02T03:04:05Z\" count=\"7\"/></bm:applications>\n"
        "    </metadata></info>\n"
        "  </bookmark>\n"
        "  <bookmark href=\"" +
        shared.toEncoded() +
        "\" added=\"2024-05-06T07:08:09Z\" modified=\"2024-05-06T07:08:09Z\""
        " visited=\"2024-05-06T07:08:09Z\">\n"
        "    <info><metadata owner=\"http://freedesktop.org\">\n"
        "      <mt:mime-type type=\"text/markdown\"/>\n"
        "      <bm:applications><bm:application name=\"Editor\" exec=\"&apos;editor %u&apos;\""
        " modified=\"2024-05-06T07:08:09Z\" count=\"3\"/></bm:applications>\n"
        "    </metadata></info>\n"
        "  </bookmark>\n"
        "</xbel>\n";
    ASSERT_TRUE(QDir().mkpath(folder.filePath("data")));
    folder.write("data/recently-used.xbel", original);

    ASSERT_TRUE(list.add(shared, "text/markdown", RecentlyUsedFiles::quillmar(), first));
    const QByteArray written = listBytes();
    EXPECT_TRUE(written.contains("<!-- kept -->"));
    EXPECT_TRUE(written.contains("<bm:group>Graphics</bm:group>"));
    // A new list declares this prefix at its root. Here the same namespace is already bound to bm,
    // so a second declaration would mean the new element ignored it.
    EXPECT_FALSE(written.contains("xmlns:bookmark")) << "the list's own prefixes are used";
    const auto all = elements(written);
    const auto bookmarks = named(all, "", "bookmark");
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0]["href"], "file:///srv/photo.png");
    // Still without milliseconds, so the untouched entry's stamps were not reformatted.
    EXPECT_EQ(bookmarks[0]["visited"], "2024-01-02T03:04:05Z");
    EXPECT_EQ(named(all, "", "title").at(0).text, "Holiday & more");
    // The entry keeps the time the other program listed it, while visited takes the time of this
    // add().
    EXPECT_EQ(bookmarks[1]["added"], "2024-05-06T07:08:09Z");
    EXPECT_EQ(bookmarks[1]["visited"], "2025-03-01T09:30:00.250Z");
    const auto applications = named(all, bookmarkNamespace, "application");
    // Counted over the whole list in document order: Viewer from the photo, then Editor and
    // Quillmar from the shared note, the newcomer last.
    ASSERT_EQ(applications.size(), 3u);
    EXPECT_EQ(applications[0]["exec"], "'viewer %u'");
    EXPECT_EQ(applications[0]["count"], "7");
    EXPECT_EQ(applications[1]["name"], "Editor");
    EXPECT_EQ(applications[1]["count"], "3");
    EXPECT_EQ(applications[2]["name"], "Quillmar");
    EXPECT_EQ(applications[2]["count"], "1");
    // One for each bookmark: the note already had its type, so it is not listed twice.
    EXPECT_EQ(named(all, mimeNamespace, "mime-type").size(), 2u);
}

// A list that cannot be read as XBEL, is larger than a desktop's list, would
// grow by more than the entry, or that another program holds locked, is left
// exactly as it is, and the reason is told.
TEST_F(RecentlyUsedFilesTest, AListThatCannotBeReadOrIsLockedIsLeftAlone) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool locked;
    };
    // Some rows parse well and are refused all the same. The 4096 closing brackets take one byte
    // each inside CDATA but four each once escaped, 16384 in all, so writing them back would swell
    // the list. The last row is 8 MiB of blanks, and its tags take it just past that size.
    const Case cases[] = {
        {"not XML", "recently used: a.md, b.md\n", false},
        {"cut off", "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///a",
         false},
        {"another format", "<?xml version=\"1.0\"?>\n<html><body/></html>\n", false},
        {"an entity of its own",
         "<!DOCTYPE xbel [<!ENTITY e SYSTEM \"e.txt\">]><xbel version=\"1.0\">&e;</xbel>", false},
        {"an undeclared entity", "<xbel version=\"1.0\">&e;</xbel>", false},
        {"locked", "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"/>\n", true},
        {"longer escaped than read",
         "<xbel version=\"1.0\"><bookmark href=\"file:///a\"><title><![CDATA[" +
             QByteArray(4096, '>') + "]]></title></bookmark></xbel>",
         false},
        {"larger than a desktop's list",
         "<xbel version=\"1.0\">" + QByteArray(8 * 1024 * 1024, ' ') + "</xbel>", false},
    };
    ASSERT_TRUE(QDir().mkpath(folder.filePath("data")));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        folder.write("data/recently-used.xbel", row.bytes);
        // Made anew for each row, so a lock held in one row is released before the next.
        QLockFile other(listPath() + ".lock");
        if (row.locked) {
            ASSERT_TRUE(other.lock());
        }
        const auto added = list.add(note("a.md"), "text/markdown");
        EXPECT_FALSE(added);
        // EXPECT_FALSE does not end the test, so the condition keeps error() from being read after
        // a success.
        if (!added) {
            EXPECT_TRUE(added.error().contains(listPath())) << added.error().toStdString();
        }
        EXPECT_EQ(listBytes(), row.bytes);
        // Hidden files count too: the list alone, or the list and the lock that other holds. A
        // temporary file or a lock left behind by add() would raise the number.
        EXPECT_EQ(QDir(folder.filePath("data")).entryList(QDir::Files | QDir::Hidden).size(),
                  row.locked ? 2 : 1);
    }
}

// Files are named as GLib names them, with "[", "]" and ";" percent-encoded
// and the other characters a path allows left as they are; an entry another
// program wrote for the file in either form is that file's entry.
TEST_F(RecentlyUsedFilesTest, NamesFilesAsGLibDoesAndFindsTheirEntryInEitherForm) {
    const QByteArray notes = QFile::encodeName(folder.filePath("notes"));
    // The expected strings below paste this path in as it is, which is right only while nothing in
    // it needs an escape.
    ASSERT_EQ(notes.toPercentEncoding("/"), notes) << "a folder named without escapes";
    const QUrl file = note(QStringLiteral(u"[draft]; café !$&'()*+,=:@~.md"));
    // The two spellings differ only in the brackets and the semicolon; the blank and é are escaped
    // in both.
    const QString glib =
        QString::fromUtf8("file://" + notes + "/%5Bdraft%5D%3B%20caf%C3%A9%20!$&'()*+,=:@~.md");
    const QString literal =
        QString::fromUtf8("file://" + notes + "/[draft];%20caf%C3%A9%20!$&'()*+,=:@~.md");

    ASSERT_TRUE(list.add(file, "text/markdown", RecentlyUsedFiles::quillmar(), first));
    auto bookmarks = named(listed(), "", "bookmark");
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0]["href"], glib);

    ASSERT_TRUE(QDir().mkpath(folder.filePath("data")));
    // Another program's entry for the same file, once in each spelling. Comparing the href text
    // with the form written above would miss the literal one and append a second bookmark.
    for (const QString& href : {glib, literal}) {
        SCOPED_TRACE(href.toStdString());
        folder.write("data/recently-used.xbel",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<xbel version=\"1.0\""
                     " xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
                     " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <bookmark href=\"" +
                         href.toHtmlEscaped().toUtf8() +
                         "\" added=\"2024-05-06T07:08:09Z\" modified=\"2024-05-06T07:08:09Z\""
                         " visited=\"2024-05-06T07:08:09Z\">\n"
                         "    <info><metadata owner=\"http://freedesktop.org\">"
                         "<mime:mime-type type=\"text/markdown\"/><bookmark:applications>"
                         "<bookmark:application name=\"Editor\" exec=\"&apos;editor %u&apos;\""
                         " modified=\"2024-05-06T07:08:09Z\" count=\"3\"/>"
                         "</bookmark:applications></metadata></info>\n"
                         "  </bookmark>\n"
                         "</xbel>\n");
        ASSERT_TRUE(list.add(file, "text/markdown", RecentlyUsedFiles::quillmar(), second));
        const auto all = listed();
        bookmarks = named(all, "", "bookmark");
        ASSERT_EQ(bookmarks.size(), 1u);
        EXPECT_EQ(bookmarks[0]["href"], href) << "the entry keeps its writer's form";
        EXPECT_EQ(bookmarks[0]["visited"], "2025-03-01T10:30:00.250Z");
        const auto applications = named(all, bookmarkNamespace, "application");
        // Quillmar joins Editor inside the entry that was found, and Editor's 3 uses stay as they
        // were.
        ASSERT_EQ(applications.size(), 2u);
        EXPECT_EQ(applications[0]["count"], "3");
        EXPECT_EQ(applications[1]["name"], "Quillmar");
    }
}

// A new list is laid out as GLib lays it out, and a list is written back in
// its own layout: one on a single line with deep nesting, which re-indenting
// would blow up, grows by the new entry alone.
TEST_F(RecentlyUsedFilesTest, WritesTheListBackInItsOwnLayoutGrowingByTheEntryAlone) {
    // A fixed path and not note(), because the whole list is compared and the temporary folder's
    // path would be part of it.
    ASSERT_TRUE(list.add(QUrl::fromLocalFile("/srv/a.md"), "text/markdown",
                         RecentlyUsedFiles::quillmar(), first));
    // Compared byte for byte: two blanks a level, both namespaces declared at the root, and plain
    // apostrophes in exec, which need no escape inside double quotes.
    EXPECT_EQ(listBytes().toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<xbel version=\"1.0\""
              " xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
              " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <bookmark href=\"file:///srv/a.md\" added=\"2025-03-01T09:30:00.250Z\""
              " modified=\"2025-03-01T09:30:00.250Z\" visited=\"2025-03-01T09:30:00.250Z\">\n"
              "    <info>\n"
              "      <metadata owner=\"http://freedesktop.org\">\n"
              "        <mime:mime-type type=\"text/markdown\"/>\n"
              "        <bookmark:applications>\n"
              "          <bookmark:application name=\"Quillmar\" exec=\"'quillmar %u'\""
              " modified=\"2025-03-01T09:30:00.250Z\" count=\"1\"/>\n"
              "        </bookmark:applications>\n"
              "      </metadata>\n"
              "    </info>\n"
              "  </bookmark>\n"
              "</xbel>\n");

    // Fifty-six levels below the metadata, within the depth a list may have.
    const QByteArray nesting =
        QByteArray("<x>").repeated(55) + "<x/>" + QByteArray("</x>").repeated(55);
    // 55 pairs around one empty element make 56 levels in 389 bytes. Two blanks of indentation a
    // level, counted from the metadata, would add 6272 bytes to each entry, about 1.25 MB over the
    // 200 entries, against the 1024 bytes allowed below.
    QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">";
    for (int index = 0; index < 200; ++index) {
        original += "<bookmark href=\"file:///srv/" + QByteArray::number(index) +
                    ".png\"><info><metadata owner=\"other\">" + nesting +
                    "</metadata></info></bookmark>";
    }
    original += "</xbel>\n";
    folder.write("data/recently-used.xbel", original);
    ASSERT_TRUE(list.add(note("a.md"), "text/markdown", RecentlyUsedFiles::quillmar(), second));
    const QByteArray written = listBytes();
    // The root declares neither namespace, so any declarations the new entry needs have to fit in
    // these 1024 bytes with it.
    EXPECT_LE(written.size(), original.size() + 1024);
    EXPECT_TRUE(written.contains("<bookmark href=\"file:///srv/199.png\"><info><metadata "
                                 "owner=\"other\">" +
                                 nesting + "</metadata></info></bookmark>"));
    // 11200 in all, so no level was lost. The 201st bookmark is the new note.
    EXPECT_EQ(named(elements(written), "", "x").size(), 200u * 56);
    EXPECT_EQ(named(elements(written), "", "bookmark").size(), 201u);
}

// The most memory the process has held, in bytes.
qint64 peakResidentBytes() {
    // The line sought has the form "VmHWM: 12345 kB". mid(6) cuts off the label, the first word
    // left is the number, and 1024 turns kB into bytes, here 12641280. Where the file or the line
    // is missing the result is 0, so both readings are 0 and the memory check passes without
    // having measured anything.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return 0;
}

// A well-formed list nested far deeper than any desktop's, of the shape that
// once was written back as a file of hundreds of megabytes, is left as it is
// and takes the process little memory.
TEST_F(RecentlyUsedFilesTest, ADeeplyNestedListIsLeftAloneAndTheProcessStaysSmall) {
    constexpr int depth = 20000;
    // Each level costs 7 bytes, so the list is about 140 kB, far below the 8 MiB refused for size;
    // the depth is what sets it apart. Indented by two blanks a level it would take about 800 MB.
    const QByteArray nested =
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///srv/a.md\">" +
        QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth) +
        "</bookmark></xbel>\n";
    folder.write("data/recently-used.xbel", nested);
    {
        // Forgets the peak so far, where the kernel allows it.
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        if (peak.open(QIODevice::WriteOnly)) {
            // QFile buffers the byte. The end of the block closes the file, so it reaches the
            // kernel before the reading below.
            peak.write("5");
        }
    }
    // The peak does not fall by itself, so the later difference is what add() raised it by. If the
    // reset was refused, only growth beyond the earlier peak counts.
    const qint64 before = peakResidentBytes();

    const auto added = list.add(note("a.md"), "text/markdown");
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().contains(listPath())) << added.error().toStdString();
    // Tells this refusal from one with another cause, since those errors name the list as well.
    EXPECT_TRUE(added.error().contains("deeper")) << added.error().toStdString();
    EXPECT_EQ(listBytes(), nested);
    // 64 MiB is several hundred times the size of the list: room to parse it, but not to hold an
    // indented copy.
    EXPECT_LT(peakResidentBytes() - before, 64 * 1024 * 1024);
}

} // namespace
} // namespace quillmar
