/*
 * Holds StrictBase64 to a round trip of its own output and to refusing malformed text whole, with
 * nullopt instead of a partial result. Both the string and the byte overload of decode are tried.
 */
#include "secret/StrictBase64.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Every length of bytes round-trips, so every padding and every byte value
// of the last group is decoded.
TEST(StrictBase64, DecodesWhatItEncodes) {
    QByteArray bytes;
    // A byte is added after each check, so the lengths run from 0 to 63.
    for (int length = 0; length < 64; ++length) {
        const QString text = StrictBase64::encode(bytes);
        EXPECT_EQ(StrictBase64::decode(text), bytes) << text.toStdString();
        EXPECT_EQ(StrictBase64::decode(QByteArrayView(text.toLatin1())), bytes);
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    }
    // Random bytes may miss a value; this covers all 256.
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all.append(char(value));
    EXPECT_EQ(StrictBase64::decode(StrictBase64::encode(all)), all);
}

TEST(StrictBase64, RefusesAnythingButTheAlphabetWithItsPadsAtTheEnd) {
    for (const char* text : {"QUJD\n", "QU JD", "QUJ", "QUJD=", "Q===", "====", "QU=D",
                             "QUJD====", "QUJD-_==", "QU\xc3\xa9", "QUJDRA==QUJD"}) {
        EXPECT_EQ(StrictBase64::decode(QByteArrayView(text)), std::nullopt) << text;
    }
    EXPECT_EQ(StrictBase64::decode(QStringView(u"QUJé")), std::nullopt);
    // Empty text is valid and gives an empty array, not nullopt.
    EXPECT_EQ(StrictBase64::decode(QByteArrayView("")), QByteArray());
    EXPECT_EQ(StrictBase64::decode(QByteArrayView("QUJDRA==")), QByteArray("ABCD"));
}

} // namespace
} // namespace quillmar
