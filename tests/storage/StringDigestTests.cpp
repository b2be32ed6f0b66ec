/*
 * Compares sha256HexDigest with the sha256sum command over a table of texts, then pins down empty
 * input and Unicode normalization without that command.
 */
#include "storage/StringDigest.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// The digest sha256sum prints for the text's UTF-8 bytes.
QString digestBySha256sum(const QString& text) {
    QProcess process;
    process.start(u"sha256sum"_s, {u"-"_s});
    if (!process.waitForStarted(test::hangGuardMs)) {
        return u"sha256sum did not start"_s;
    }
    process.write(text.toUtf8());
    // sha256sum prints nothing until its input ends, so without this the wait would run to its
    // limit.
    process.closeWriteChannel();
    process.waitForFinished(test::hangGuardMs);
    // The output is the digest, spaces and "-" for standard input; the part before the first space
    // is the digest.
    return QString::fromLatin1(process.readAllStandardOutput()).section(u' ', 0, 0);
}

} // namespace

TEST(StringDigest, MatchesSha256sumOnATableOfTexts) {
    QString longText;
    for (int index = 0; index < 5000; ++index) {
        longText += QString::number(index) + u" line\n"_s;
    }
    // The text with an embedded NUL passes its length, 3, because fromUtf16 would otherwise stop
    // at the NUL. The long text is 48890 bytes, far beyond one 64-byte SHA-256 block.
    const QString texts[] = {
        u""_s,
        u"abc"_s,
        u"# Note\n\n- [ ] task\r\n"_s,
        QString::fromUtf16(u"caf\u00E9"),                  // precomposed
        QString::fromUtf16(u"cafe\u0301"),                 // combining mark
        QString::fromUtf16(u"\U0001F468\u200D\U0001F469"), // astral characters
        QString::fromUtf16(u"a\u0000b", 3),
        longText,
    };
    for (const QString& text : texts) {
        const QString digest = sha256HexDigest(text);
        EXPECT_EQ(digest, digestBySha256sum(text)) << text.left(20).toStdString();
        EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(digest).hasMatch());
    }
}

TEST(StringDigest, EmptyTextGivesThePublishedDigestOfZeroBytes) {
    EXPECT_EQ(sha256HexDigest(QString()),
              u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

TEST(StringDigest, NormalizationFormsDiffer) {
    // Both look the same on screen, but U+00E9 encodes as C3 A9 and the combining form as 65 CC
    // 81.
    EXPECT_NE(sha256HexDigest(QString::fromUtf16(u"caf\u00E9")),
              sha256HexDigest(QString::fromUtf16(u"cafe\u0301")));
}
