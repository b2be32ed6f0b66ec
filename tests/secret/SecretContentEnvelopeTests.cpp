/*
 * Checks the text format of secret files: a fixed prefix, then the Base64 of a JSON object with
 * the metadata and the ciphertext. A file can be read whole or by its header only, and for large
 * files the header may come from the two ends. The tests compare the two ways on the same bytes,
 * with the whole read as the reference. A file that starts with the prefix counts as secret even
 * when its body is broken, so damage shows as missing metadata and not as a plain note. The last
 * tests exchange envelopes with a Node script in both directions.
 */
#include "SecretTestSupport.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::makeEnvelope;
using test::makeSecretMetadata;
using test::TemporaryFolder;

const QString envelopePassword = QStringLiteral("p4ssw0rd");

// Builds the envelope by hand instead of through encode, so that it can carry metadata encode
// would never write. The ciphertext is valid Base64, but far too short to be opened; only the
// metadata matters here.
QByteArray envelopeWithMetadataJson(const nlohmann::json& metadata) {
    const nlohmann::json payload{{"metadata", metadata}, {"ciphertext", "AAAA"}};
    return "QuillmarSecretContent:v1:" + QByteArray::fromStdString(payload.dump()).toBase64();
}

// Has exactly the nine required keys. One date is a fraction and the other a whole number, so both
// JSON number forms have to be read as dates.
nlohmann::json validMetadataJson() {
    return {{"id", "ID"},
            {"isSecret", true},
            {"passwordSalt", "c2JsnDOngXMyZKg1d5YikY=="},
            {"passwordVerifier", "dmVyaWZpZXI="},
            {"encryptionSalt", "ZW5jcnlwdGlvbnNhbHQxMg=="},
            {"encryptionVersion", 1},
            {"storesPasswordInKeychain", false},
            {"createdAt", 787000000.5},
            {"updatedAt", 787000001}};
}

TEST(SecretContentEnvelope, ReadsTheStateOfFiles) {
    TemporaryFolder folder;
    const QString envelope =
        makeEnvelope("body", envelopePassword, makeSecretMetadata(envelopePassword));
    // The bare JSON behind the prefix, so that rows below can add bytes to it and encode it again.
    // Those bytes then sit inside valid Base64, and only the JSON reading can object to them.
    const QByteArray body =
        QByteArray::fromBase64(envelope.sliced(SecretContentEnvelope::prefix.size()).toLatin1());
    // All nine keys, and a tenth nested past any sane depth.
    QByteArray metadata = QByteArray::fromStdString(validMetadataJson().dump());
    // Takes off the closing brace, so that one more member can be added before it is put back.
    metadata.chop(1);
    metadata += ",\"futureKey\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + '}';
    const QByteArray deepMetadata = "{\"metadata\":" + metadata + ",\"ciphertext\":\"AAAA\"}";
    // Two answers per file: secret says that it starts with the prefix, hasMetadata that the whole
    // body decoded. Only the valid envelope has both.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool secret;
        bool hasMetadata;
    };
    // A prefix that is not at the very start does not count, so a note may quote one on its second
    // line. A single line break after the body already costs the metadata, since the Base64 is
    // strict. Bytes or a second value after the JSON object do so too, and the deep nesting has to
    // end in a refusal and not in a stack overflow. The junk is given with its length of 7, as its
    // zero bytes would otherwise end the string.
    const Case cases[] = {
        {"plain note", "# Title\nText", false, false},
        {"empty file", "", false, false},
        {"prefix only", "QuillmarSecretContent:v1:", true, false},
        {"trailing line break", envelope.toUtf8() + "\n", true, false},
        {"prefix on second line", "note\nQuillmarSecretContent:v1:" + envelope.toUtf8(), false,
         false},
        {"body not JSON", "QuillmarSecretContent:v1:" + QByteArray("[1,2]").toBase64(), true,
         false},
        {"valid envelope", envelope.toUtf8(), true, true},
        {"NUL and junk after the body",
         "QuillmarSecretContent:v1:" + (body + QByteArray("\0\0\0junk", 7)).toBase64(), true,
         false},
        {"second value after the body", "QuillmarSecretContent:v1:" + (body + " {}").toBase64(),
         true, false},
        {"metadata nested ten thousand levels",
         "QuillmarSecretContent:v1:" + deepMetadata.toBase64(), true, false},
    };
    for (const Case& c : cases) {
        const QString path = folder.write("note.md", c.bytes);
        const auto state = SecretContentEnvelope::readSecretPayload(path);
        // Broken envelopes are still readable files, so a state must come back for every row.
        ASSERT_TRUE(state) << c.name;
        EXPECT_EQ(state->isSecretPayload, c.secret) << c.name;
        EXPECT_EQ(state->metadata.has_value(), c.hasMetadata) << c.name;
        // The header has to agree with the whole read on small files as well, including the broken
        // ones.
        const auto header = SecretContentEnvelope::readHeader(path);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->state.isSecretPayload, c.secret) << c.name;
        EXPECT_EQ(header->state.metadata, state->metadata) << c.name;
    }
}

// The header of a large envelope comes from the ends of the file and agrees
// with the whole body's decoding, whatever order and spacing the writer gave
// its JSON; damage that strict Base64 sees at either end fails it the same way.
TEST(SecretContentEnvelope, ReadsTheHeaderOfALargeEnvelopeFromItsEnds) {
    TemporaryFolder folder;
    const SecretContentMetadata metadata = makeSecretMetadata(envelopePassword);
    QString note;
    // Base64 is applied twice, to the box and then to the JSON around it, each time adding a
    // third. 100,000 characters thus become about 133,000 and then about 178,000 in the file.
    while (note.size() < 100'000) {
        note += QStringLiteral("- [ ] a line of a long secret note\n");
    }
    const QString envelope = makeEnvelope(note, envelopePassword, metadata);
    const std::string box = SecretContentEnvelope::decode(envelope)->ciphertext.toStdString();
    // The prefix has 25 characters, so the body starts at index 25. The metadata is taken from a
    // real envelope, so that the rows can put it in other places.
    const nlohmann::json header = nlohmann::json::parse(
        QByteArray::fromBase64(envelope.sliced(25).toLatin1()).toStdString())["metadata"];
    const auto sealed = [](const QByteArray& json) {
        return "QuillmarSecretContent:v1:" + json.toBase64();
    };
    // JSON allows a slash to be written with a backslash before it, and some writers do so. The
    // value is the same but its bytes differ, so the header reader cannot rely on one spelling.
    std::string escapedBox = box;
    for (std::size_t at = escapedBox.find('/'); at != std::string::npos;
         at = escapedBox.find('/', at + 2)) {
        // The insert moves the slash to at + 1, so the search goes on from at + 2. In "a/b/c" the
        // first slash is found at 1, and the next search starts at 3, on the "b". Starting any
        // earlier would find the same slash again.
        escapedBox.insert(at, 1, '\\');
    }
    const QByteArray metadataJson = QByteArray::fromStdString(header.dump());
    const QByteArray boxJson = QByteArray::fromStdString(nlohmann::json(box).dump());
    const QByteArray ours = envelope.toUtf8();
    // A salt longer than either end, the box short: the head ends inside the
    // salt, whose ends say nothing of the box's.
    nlohmann::json longSaltHeader = header;
    // 60,000 bytes become 80,000 Base64 characters.
    longSaltHeader["passwordSalt"] = QByteArray(60'000, 's').toBase64().toStdString();
    const QByteArray longSaltJson = QByteArray::fromStdString(longSaltHeader.dump());
    // fromEnds: the header comes from the ends alone, so that a character
    // changed in the middle of the body goes unseen until the file is read
    // whole (as unlocking reads it). Metadata before the box is taken only
    // once the middle is seen to hold the box alone, so damage there shows.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool hasMetadata;
        bool fromEnds;
    };
    // The padding row holds 30,001 zeros in an array, so a long stretch of the body is no string
    // at all. The damaged rows near the end of the table mostly keep the length: the "=" and the
    // space each replace one character, so the length cannot give them away. The row cut by one
    // character has only its length wrong.
    const Case cases[] = {
        {"as we write it", ours, true, true},
        {"metadata first, slashes escaped, spaced",
         sealed("{ \"metadata\" : " + metadataJson + ",\n \"ciphertext\" : \"" +
                QByteArray::fromStdString(escapedBox) + "\" }"),
         true, false},
        {"members around the box",
         sealed("{\"before\":[1,\"}\"],\"ciphertext\":" + boxJson +
                ",\"metadata\":" + metadataJson + ",\"after\":{\"x\":\"\\\"\"}}"),
         true, true},
        {"a long member that is no string",
         sealed("{\"padding\":[" + QByteArray(60'000, '0').replace("00", "0,") +
                "0],\"metadata\":" + metadataJson + ",\"ciphertext\":\"AAAA\"}"),
         true, false},
        {"a long salt after a short box",
         sealed("{\"ciphertext\":\"AAAA\",\"metadata\":" + longSaltJson + "}"), true, false},
        {"a long salt before a short box",
         sealed("{\"metadata\":" + longSaltJson + ",\"ciphertext\":\"AAAA\"}"), true, false},
        {"trailing line break", ours + "\n", false, false},
        {"length not a multiple of four", ours.first(ours.size() - 1), false, false},
        {"padding near the start", ours.first(200) + "=" + ours.sliced(201), false, false},
        {"a space near the end", ours.first(ours.size() - 30) + " " + ours.last(29), false, false},
        {"plain text", QByteArray(100'000, 'x'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write("large.md", c.bytes);
        const auto whole = SecretContentEnvelope::readSecretPayload(path);
        const auto read = SecretContentEnvelope::readHeader(path);
        ASSERT_TRUE(whole && read);
        EXPECT_EQ(read->state.isSecretPayload, whole->isSecretPayload);
        EXPECT_EQ(read->state.metadata, whole->metadata);
        EXPECT_EQ(read->state.metadata.has_value(), c.hasMetadata);
        // The stamp has to fit the bytes written, even where the reader took the metadata from the
        // ends only.
        EXPECT_EQ(read->stamp, SecretEnvelopeStamp::of(c.bytes));
        // Compared before the file is written again below, as the identity is taken from the file
        // as it is now.
        EXPECT_EQ(read->version, FileIdentity::of(path));

        QByteArray changed = c.bytes;
        // '!' is not in the Base64 alphabet, so a reader that looks at the middle has to refuse
        // the body. Rows without metadata stay without it either way.
        changed[changed.size() / 2] = '!';
        folder.write("large.md", changed);
        EXPECT_EQ(SecretContentEnvelope::readHeader(path)->state.metadata.has_value(), c.fromEnds);
    }
}

// Of members named more than once the whole read takes the last, wherever
// it lies and however its name is written; the header of a large envelope is
// the same, also where the ends cannot tell what lies between them.
TEST(SecretContentEnvelope, TheHeaderOfALargeEnvelopeIsTheOneTheWholeReadTakes) {
    TemporaryFolder folder;
    const auto metadata = [](const char* id) {
        // The two objects differ only in their id, so the id read back tells which of several
        // members was taken.
        nlohmann::json object = validMetadataJson();
        object["id"] = id;
        return QByteArray::fromStdString(object.dump());
    };
    const QByteArray first = metadata("FIRST");
    const QByteArray second = metadata("SECOND");
    // Longer than either end, so that each end holds only part of it.
    const QByteArray box = '"' + QByteArray(40'000, 'A') + '"';
    // Three bytes that may stand before the JSON text, but not between its members; the rows below
    // have one of each.
    const QByteArray byteOrderMark = "\xEF\xBB\xBF";
    const auto sealed = [](const QByteArray& json) {
        return "QuillmarSecretContent:v1:" + json.toBase64();
    };
    struct Case {
        const char* name;
        QByteArray json;
        // The "id" of the metadata read; none when the envelope does not decode.
        const char* id;
    };
    const Case cases[] = {
        {"metadata after the box", "{\"ciphertext\":" + box + ",\"metadata\":" + first + "}",
         "FIRST"},
        {"metadata before the box", "{\"metadata\":" + first + ",\"ciphertext\":" + box + "}",
         "FIRST"},
        {"before the box and again between two",
         "{\"metadata\":" + first + ",\"ciphertext\":" + box + ",\"metadata\":" + second +
             ",\"ciphertext\":" + box + "}",
         "SECOND"},
        {"again between two, its name escaped",
         "{\"metadata\":" + first + ",\"ciphertext\":" + box + ",\"m\\u0065tadata\":" + second +
             ",\"ciphertext\":" + box + "}",
         "SECOND"},
        {"between two and again after them",
         "{\"ciphertext\":" + box + ",\"metadata\":" + first + ",\"ciphertext\":" + box +
             ",\"metadata\":" + second + "}",
         "SECOND"},
        {"only between two",
         "{\"ciphertext\":" + box + ",\"metadata\":" + first + ",\"ciphertext\":" + box + "}",
         "FIRST"},
        {"before the box and again after it, its name escaped",
         "{\"metadata\":" + first + ",\"ciphertext\":" + box + ",\"m\\u0065tadata\":" + second +
             "}",
         "SECOND"},
        {"twice after the box",
         "{\"ciphertext\":" + box + ",\"metadata\":" + first + ",\"metadata\":" + second + "}",
         "SECOND"},
        {"before two boxes with other members between",
         "{\"metadata\":" + first + ",\"ciphertext\":" + box +
             ",\"x\":[1,\"a\"],\"ciphertext\":" + box + "}",
         "FIRST"},
        {"the box's name escaped", "{\"metadata\":" + first + ",\"ciph\\u0065rtext\":" + box + "}",
         "FIRST"},
        {"spaced, again between two",
         "{ \"metadata\" : " + first + " ,\n \"ciphertext\" : " + box + " , \"metadata\" :\t" +
             second + "\r\n, \"ciphertext\" : " + box + " }\n ",
         "SECOND"},
        {"a byte-order mark first, again between two",
         byteOrderMark + "{\"metadata\":" + first + ",\"ciphertext\":" + box +
             ",\"metadata\":" + second + ",\"ciphertext\":" + box + "}",
         "SECOND"},
        {"again between two, incomplete",
         "{\"metadata\":" + first + ",\"ciphertext\":" + box + ",\"metadata\":{\"id\":\"X\"}" +
             ",\"ciphertext\":" + box + "}",
         nullptr},
        {"a byte-order mark after the box",
         "{\"ciphertext\":" + box + "," + byteOrderMark + "\"metadata\":" + first + "}", nullptr},
        {"bytes after the record",
         "{\"ciphertext\":" + box + ",\"metadata\":" + first + "}" + QByteArray(3, '\0'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write("large.md", sealed(c.json));
        const auto whole = SecretContentEnvelope::readSecretPayload(path);
        const auto header = SecretContentEnvelope::readHeader(path);
        ASSERT_TRUE(whole && header);
        // Both reads are compared with each other first; the expected id then makes sure that they
        // are not wrong in the same way.
        EXPECT_EQ(header->state.isSecretPayload, whole->isSecretPayload);
        EXPECT_EQ(header->state.metadata, whole->metadata);
        // No metadata and no expected id both become the empty string, so one comparison covers
        // both kinds of row.
        EXPECT_EQ(whole->metadata ? whole->metadata->id.toStdString() : "",
                  c.id ? std::string(c.id) : "");
    }
}

TEST(SecretContentEnvelope, UnreadableFilesHaveNoState) {
    TemporaryFolder folder;
    // No state is an error of its own, apart from a readable file that is not secret. Files that
    // are not valid UTF-8 belong here too.
    EXPECT_FALSE(SecretContentEnvelope::readSecretPayload(folder.filePath("missing.md")));
    EXPECT_FALSE(SecretContentEnvelope::readSecretPayload(
        folder.write("image.md", QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10))));
    // The last two bytes begin a three-byte character whose end is missing, as in a file cut off
    // while it was written.
    EXPECT_FALSE(SecretContentEnvelope::readSecretPayload(folder.write("cut.md", "ab\xe2\x82")));

    // Neither hangs: a FIFO waits for a writer on open, a device never ends.
    const QString fifo = folder.filePath("fifo.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder.filePath("device.md");
    // A link, so that the path looks like any note and only what it leads to gives the device
    // away.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    for (const QString& path : {fifo, device}) {
        EXPECT_FALSE(SecretContentEnvelope::readSecretPayload(path));
        EXPECT_FALSE(SecretContentEnvelope::fileStartsWithMarker(path));
    }
    // The prefix alone does not make up for bytes that are not UTF-8: this gives no state, not a
    // secret file without metadata.
    EXPECT_FALSE(SecretContentEnvelope::readSecretPayload(
        folder.write("binary envelope.md", "QuillmarSecretContent:v1:\xff\xfe")));
}

TEST(SecretContentEnvelope, RequiresAllNineMetadataKeysAndIgnoresExtraOnes) {
    TemporaryFolder folder;
    const nlohmann::json valid = validMetadataJson();
    for (const auto& item : valid.items()) {
        const std::string key = item.key();
        // A new copy for each round, so that exactly one key is missing and the object being
        // walked through is left alone.
        nlohmann::json metadata = valid;
        metadata.erase(key);
        const auto state = SecretContentEnvelope::readSecretPayload(
            folder.write("note.md", envelopeWithMetadataJson(metadata)));
        ASSERT_TRUE(state);
        // Still secret without its metadata, so an incomplete envelope is not taken for a plain
        // note.
        EXPECT_TRUE(state->isSecretPayload) << key;
        EXPECT_FALSE(state->metadata) << "without " << key;
    }
    nlohmann::json wrongType = validMetadataJson();
    // The text "true" is not turned into a boolean; a value of the wrong type counts like a
    // missing key.
    wrongType["isSecret"] = "true";
    EXPECT_FALSE(
        SecretContentEnvelope::stateOf(QString::fromLatin1(envelopeWithMetadataJson(wrongType)))
            .metadata);

    nlohmann::json extra = validMetadataJson();
    // An unknown key is skipped, so files with added metadata stay readable. Its value is an
    // array, so the skipping has to cope with more than simple values.
    extra["futureKey"] = {1, 2};
    const auto state =
        SecretContentEnvelope::stateOf(QString::fromLatin1(envelopeWithMetadataJson(extra)));
    ASSERT_TRUE(state.metadata);
    EXPECT_EQ(state.metadata->id, "ID");
    EXPECT_EQ(state.metadata->createdAt, 787000000.5);
    EXPECT_EQ(state.metadata->updatedAt, 787000001.0);
    EXPECT_EQ(state.metadata->encryptionVersion, 1);
}

TEST(SecretContentEnvelope, EncodesCompactJsonBehindThePrefix) {
    SecretContentMetadata metadata = makeSecretMetadata(envelopePassword);
    // Six decimals, so that a writer that rounds its numbers fails the comparison of the decoded
    // metadata below.
    metadata.createdAt = 787000000.123456;
    const QString text = SecretContentEnvelope::encode({metadata, QStringLiteral("Y2lwaGVy")});
    ASSERT_TRUE(text.startsWith("QuillmarSecretContent:v1:"));
    const QByteArray json = QByteArray::fromBase64(text.sliced(25).toLatin1());
    // None of the values here contains a space or a line break, so either one would have to come
    // from the layout of the JSON.
    EXPECT_FALSE(json.contains(' '));
    EXPECT_FALSE(json.contains('\n'));
    const auto parsed = nlohmann::json::parse(json.toStdString());
    // Exactly nine, so encode writes no key beyond the ones the reader requires.
    EXPECT_EQ(parsed["metadata"].size(), 9u);
    EXPECT_EQ(parsed["ciphertext"], "Y2lwaGVy");

    const auto decoded = SecretContentEnvelope::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->metadata, metadata);
    EXPECT_EQ(decoded->ciphertext, "Y2lwaGVy");
}

TEST(SecretContentEnvelope, MarkerRecognisesFirstBytes) {
    // The marker is the prefix without its version: the name and its colon make 22 characters, and
    // "v1:" brings the prefix to 25. An envelope of a later version is therefore still recognised
    // as secret, while the name without the colon is not.
    EXPECT_EQ(SecretContentEnvelope::secretContentMarker.size(), 22);
    EXPECT_TRUE(SecretContentEnvelope::startsWithMarker("QuillmarSecretContent:v2:xyz"));
    EXPECT_FALSE(SecretContentEnvelope::startsWithMarker("QuillmarSecretContent"));
    EXPECT_FALSE(SecretContentEnvelope::startsWithMarker(" QuillmarSecretContent:v1:"));
}

// Node's own crypto reads our envelopes and we read Node's, for a table of texts.
class SecretEnvelopeInterop : public testing::Test {
protected:
    void SetUp() override {
        node_ = QStandardPaths::findExecutable(QStringLiteral("node"));
        // Fails instead of skipping, so a machine without Node cannot pass by leaving the
        // comparison out.
        ASSERT_FALSE(node_.isEmpty()) << "node is required for the envelope interop test";
    }

    void runNode(const QString& command, const QString& input, const QString& output) {
        QProcess process;
        // The script gets the command, the password, and the files to read and write. The texts
        // travel in files, so neither their size nor their characters are limited by the command
        // line.
        process.start(node_, {test::testDataPath("envelope-interop.mjs"), command, envelopePassword,
                              input, output});
        ASSERT_TRUE(process.waitForFinished(test::hangGuardMs));
        // A crashed process has no meaningful exit code, so the exit status is checked first.
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    static std::vector<QString> texts() {
        QString large;
        // Counts UTF-16 units, so the text has at least 1,048,576 of them and is longer still in
        // UTF-8. With the empty text it covers both ends of the range of sizes.
        while (large.size() < 1024 * 1024) {
            large += QStringLiteral("A line of a long secret note, with ümlauts and 🔐.\n");
        }
        return {QString(), QStringLiteral("Hello, secret world."),
                QStringLiteral("🧑‍💻 emoji 🇫🇷 and 👍🏽"), large};
    }

    TemporaryFolder folder_;
    QString node_;
};

TEST_F(SecretEnvelopeInterop, NodeOpensOurEnvelopes) {
    for (const QString& text : texts()) {
        const QString envelope =
            makeEnvelope(text, envelopePassword, makeSecretMetadata(envelopePassword));
        const QString sealedPath = folder_.write("ours.md", envelope.toUtf8());
        runNode("open", sealedPath, folder_.filePath("opened.txt"));
        // Compared as bytes, so a changed line end or a byte-order mark added by the script would
        // show. The length stands in the message to tell which text failed.
        EXPECT_EQ(folder_.read("opened.txt"), text.toUtf8()) << "length " << text.size();
    }
}

TEST_F(SecretEnvelopeInterop, WeOpenNodeEnvelopes) {
    for (const QString& text : texts()) {
        const QString plainPath = folder_.write("plain.txt", text.toUtf8());
        runNode("seal", plainPath, folder_.filePath("node.md"));
        const auto payload =
            SecretContentEnvelope::decode(QString::fromUtf8(folder_.read("node.md")));
        ASSERT_TRUE(payload) << "length " << text.size();
        // Checks the verifier apart from the opening, as the script has to build that hash in the
        // same way too.
        EXPECT_TRUE(SecretContentCrypto::passwordMatches(envelopePassword, payload->metadata));
        const auto header = SecretContentEnvelope::readHeader(folder_.filePath("node.md"));
        ASSERT_TRUE(header);
        // The script may order and space its JSON in its own way, so the header read has to cope
        // with a writer other than encode, for the large text as well.
        EXPECT_EQ(header->state.metadata, payload->metadata) << "length " << text.size();
        const auto opened = SecretContentCrypto::openContent(payload->ciphertext, envelopePassword,
                                                             payload->metadata);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, text);
    }
}

} // namespace
} // namespace quillmar
