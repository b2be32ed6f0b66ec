/*
 * Tests how media in Markdown is described, measured and sized: options read from an image's
 * alternative text, the size cache, the image header reader and the kinds derived from path
 * extensions. Helpers build small image files in memory, some through QImage and some byte by
 * byte, so no files on disk are needed. Those bytes go straight to ImageHeaderReader or, wrapped
 * as base64 data URLs, to MDMediaSizeCache, and recorded sizes then feed
 * MDMediaOptions::displaySize. The cache is shared by all tests in the process, so tests that
 * store sizes use fresh keys, and the order of calls on one key matters.
 */
#include "markdown/ImageHeaderReader.h"
#include "markdown/MDMediaKind.h"
#include "markdown/MDMediaOptions.h"
#include "markdown/MDMediaSizeCache.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QUuid>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// The two ranges are fillers; the parameters must come as alternative text first, then URL.
MDToken imageToken(const QString& alt, const QString& url = u"a.png"_s) {
    return MDToken(MDTokenKind::image, Range(0, 1), Range(0, 1), MDTokenParams{alt, url});
}

// Calling value() throws if fromToken refuses the token, so a broken helper fails the test at once
// instead of comparing defaults.
MDMediaOptions options(const QString& alt, const QString& url = u"a.png"_s) {
    return MDMediaOptions::fromToken(imageToken(alt, url)).value();
}

// A key no other test has used: the cache lives for the whole process.
QString freshKey() {
    return QUuid::createUuid().toString();
}

// Writes the lowest byte first and silently drops what does not fit: le(0x0112, 2) gives 12 01,
// and le(639, 3) gives 7F 02 00.
QByteArray le(quint32 value, int width) {
    QByteArray bytes(width, '\0');
    for (int index = 0; index < width; ++index) {
        bytes[index] = char((value >> (8 * index)) & 0xFF);
    }
    return bytes;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage imageAtDpi(int width, int height, double dpi) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    // QImage keeps density as whole dots per metre, so 144 dpi becomes 5669, which reads back as
    // about 143.99 dpi. Sizes computed from it have to absorb that rounding.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// A little-endian TIFF structure with SHORT entries, for EXIF blocks.
QByteArray tiffWithShorts(const QList<std::pair<quint16, quint16>>& entries) {
    // The explicit length 4 keeps the zero byte of the signature. The 8 is the offset of the first
    // directory, right behind this 8-byte header, and the entry count follows there.
    QByteArray tiff = QByteArray("II*\0", 4) + le(8, 4) + le(entries.size(), 2);
    for (const auto& [tag, value] : entries) {
        // An entry is 12 bytes: tag, type 3 for SHORT, a count of one, and the value padded to
        // four bytes.
        tiff += le(tag, 2) + le(3, 2) + le(1, 4) + le(value, 4);
    }
    // A zero offset ends the chain of directories.
    return tiff + le(0, 4);
}

QByteArray jpegWithExifOrientation(quint16 orientation) {
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiffWithShorts({{0x0112, orientation}});
    QByteArray jpeg("\xFF\xD8");
    // JPEG lengths are big-endian and count their own two bytes, hence the + 2 and no use of le().
    // One entry makes 26 bytes of TIFF and 32 with the Exif prefix, so the field holds 34.
    jpeg += QByteArray("\xFF\xE1") + QByteArray(1, char((exif.size() + 2) >> 8)) +
            QByteArray(1, char((exif.size() + 2) & 0xFF)) + exif;
    // A baseline frame header: length 17, 8 bits per sample, then height 32 before width 64. The
    // 12 filler bytes cover the 10 that the length still promises.
    jpeg += QByteArray("\xFF\xC0\x00\x11\x08", 5) + QByteArray("\x00\x20\x00\x40", 4) +
            QByteArray(12, '\x01');
    return jpeg;
}

QString dataURL(const QByteArray& bytes, const QString& type = u"png"_s) {
    return u"data:image/"_s + type + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

} // namespace

TEST(MediaOptions, ReadAndWriteBackTheAlternativeText) {
    struct Case {
        const char* name;
        QString alt;
        QString caption;
        std::optional<double> width;
        MDMediaAlignment alignment;
        bool explicitAlignment;
        QString written;
    };
    // Recognised words and numbers are taken out of the bar-separated parts and the rest stays as
    // the caption. In "inf|LEFT|7|9" the last number wins, so the width is 9 and the 7 is gone
    // when written back. Alignment words match in any case, "middle" is written as "center", and
    // 150.6 is rounded to 151.
    const Case cases[] = {
        {"caption alignment width", u"Sunset|right|320"_s, u"Sunset"_s, 320,
         MDMediaAlignment::right, true, u"Sunset|right|320"_s},
        {"middle and a fraction", u" middle | 150.6"_s, u""_s, 150.6, MDMediaAlignment::center,
         true, u"center|151"_s},
        {"bars and spaces", u" | |  |"_s, u""_s, std::nullopt, MDMediaAlignment::center, false,
         u""_s},
        {"non-positive numbers are captions", u"0|-5"_s, u"0|-5"_s, std::nullopt,
         MDMediaAlignment::center, false, u"0|-5"_s},
        {"infinity is a caption", u"inf|LEFT|7|9"_s, u"inf"_s, 9, MDMediaAlignment::left, true,
         u"inf|left|9"_s},
        {"two words", u"a|b"_s, u"a|b"_s, std::nullopt, MDMediaAlignment::center, false, u"a|b"_s},
    };
    for (const Case& c : cases) {
        const MDMediaOptions read = options(c.alt);
        EXPECT_EQ(read.altText, c.caption) << c.name;
        EXPECT_EQ(read.width, c.width) << c.name;
        EXPECT_EQ(read.alignment, c.alignment) << c.name;
        EXPECT_EQ(read.hasExplicitAlignment, c.explicitAlignment) << c.name;
        // Passing nullopt keeps the value that was read, so this writes the options back in their
        // normal form.
        EXPECT_EQ(read.altTextWith(std::nullopt, std::nullopt), c.written) << c.name;
    }
    // Written widths are whole and at least 1: 0.3 would round to 0 and is raised, while 2.5 goes
    // up to 3, not to the even 2.
    EXPECT_EQ(options(u""_s).altTextWith(0.3, std::nullopt), u"1"_s);
    EXPECT_EQ(options(u""_s).altTextWith(2.5, std::nullopt), u"3"_s);
    EXPECT_EQ(options(u""_s).altTextWith(std::nullopt, MDMediaAlignment::left), u"left"_s);
    // Other token kinds are refused, and so is an image token without its URL parameter.
    EXPECT_FALSE(MDMediaOptions::fromToken(
        MDToken(MDTokenKind::link, Range(), Range(), MDTokenParams{u"a"_s, u"b"_s})));
    EXPECT_FALSE(MDMediaOptions::fromToken(
        MDToken(MDTokenKind::image, Range(), Range(), MDTokenParams{u"a"_s})));
}

TEST(MediaOptions, DisplaySizesFollowWidthNaturalSizeAndLimit) {
    const QString key = freshKey();
    const MDMediaOptions plain = options(u""_s, key);
    // With no recorded size a 200 by 120 placeholder is used. A limit of 150 scales both sides by
    // 0.75, giving 150 by 90.
    EXPECT_EQ(plain.displaySize(13, 600, false), QSizeF(200, 120));
    EXPECT_EQ(plain.displaySize(13, 150, false), QSizeF(150, 90));
    EXPECT_EQ(options(u"0.2"_s, key).displaySize(0.5, 600, false), QSizeF(1, 1)) << "floor 1";

    MDMediaSizeCache::record(QSizeF(2000, 1000), key);
    const MDMediaOptions wide = options(u"1000"_s, key);
    // The width 1000 on a 2000 by 1000 image asks for 1000 by 500. The limit 600 shrinks that to
    // 600 by 300, and passing true lets the requested width exceed the limit.
    EXPECT_EQ(wide.displaySize(13, 600, false), QSizeF(600, 300));
    EXPECT_EQ(wide.displaySize(13, 600, true), QSizeF(1000, 500));

    const QString smallKey = freshKey();
    MDMediaSizeCache::record(QSizeF(64, 32), smallKey);
    EXPECT_EQ(options(u""_s, smallKey).displaySize(13, 600, false), QSizeF(64, 32));
    // Recording again replaces the size for the key. Without a written width the 800 by 400 image
    // is brought down to 200 by 100, whereas 64 by 32 was kept because it is smaller.
    MDMediaSizeCache::record(QSizeF(800, 400), smallKey);
    EXPECT_EQ(options(u""_s, smallKey).displaySize(13, 600, false), QSizeF(200, 100));

    EXPECT_EQ(options(u""_s, u"  "_s).displaySize(13, 600, false, smallKey), QSizeF(200, 120))
        << "a blank URL is a placeholder";
    // Marking the key unavailable discards the recorded 800 by 400, so the placeholder size comes
    // back.
    MDMediaSizeCache::markUnavailable(smallKey);
    EXPECT_EQ(options(u""_s, smallKey).displaySize(13, 600, false), QSizeF(200, 120));
}

TEST(MediaSizeCache, RecordsSizesAndUnavailableMedia) {
    const QString key = freshKey();
    // The result tells whether the cache changed: an empty size is refused and a repeated one
    // changes nothing.
    EXPECT_FALSE(MDMediaSizeCache::record(QSizeF(0, 5), key));
    EXPECT_TRUE(MDMediaSizeCache::record(QSizeF(10, 5), key));
    EXPECT_FALSE(MDMediaSizeCache::record(QSizeF(10, 5), key));
    EXPECT_TRUE(MDMediaSizeCache::markUnavailable(key));
    EXPECT_FALSE(MDMediaSizeCache::markUnavailable(key));
    EXPECT_EQ(MDMediaSizeCache::cachedSize(key), std::nullopt);
    // A later size lifts the unavailable mark, so failure is not final for a key.
    EXPECT_TRUE(MDMediaSizeCache::record(QSizeF(10, 5), key));
    EXPECT_EQ(MDMediaSizeCache::cachedSize(key), QSizeF(10, 5));
}

TEST(MediaSizeCache, MeasuresImageDataURLsFromTheirHeader) {
    const QByteArray png = encoded(imageAtDpi(100, 50, 144), "PNG");
    // Sizes are pixels scaled to 72 dpi: 100 by 50 at 144 dpi gives 50 by 25.
    EXPECT_EQ(MDMediaSizeCache::dataURLSize(dataURL(png), freshKey()), QSizeF(50, 25));
    const QByteArray jpeg = encoded(imageAtDpi(40, 30, 72), "JPEG");
    EXPECT_EQ(MDMediaSizeCache::dataURLSize(dataURL(jpeg, u"jpeg"_s), freshKey()), QSizeF(40, 30));
    const QByteArray bmp = encoded(imageAtDpi(30, 20, 144), "BMP");
    EXPECT_EQ(MDMediaSizeCache::measureDataURL(dataURL(bmp, u"bmp"_s)), QSizeF(15, 10));

    EXPECT_EQ(MDMediaSizeCache::measureDataURL(dataURL(jpegWithExifOrientation(6), u"jpeg"_s)),
              std::nullopt)
        << "rotated";
    EXPECT_EQ(MDMediaSizeCache::measureDataURL(dataURL(jpegWithExifOrientation(1), u"jpeg"_s)),
              QSizeF(64, 32));

    // Not base64: not measured, and the key is remembered as failed.
    const QString key = freshKey();
    const QString plainData = u"data:image/png;utf8,"_s + QString(60, u'A');
    EXPECT_EQ(MDMediaSizeCache::dataURLSize(plainData, key), std::nullopt);
    EXPECT_EQ(MDMediaSizeCache::dataURLSize(dataURL(png), key), std::nullopt);
    EXPECT_EQ(MDMediaSizeCache::dataURLSize(u"data:image/png;base64,AAAA"_s, freshKey()),
              std::nullopt)
        << "too short";
    // The same PNG measures under a lower-case scheme above, so the capitals alone cause the
    // refusal here.
    EXPECT_EQ(
        MDMediaSizeCache::dataURLSize(u"DATA:image/png;base64,"_s + png.toBase64(), freshKey()),
        std::nullopt);
}

TEST(ImageHeaderReader, ReadsEveryFormatItKnows) {
    struct Case {
        const char* name;
        QByteArray bytes;
        long long width;
        long long height;
    };
    // The extended WebP header stores each side less one in three bytes, so 639 and 479 stand for
    // 640 by 480.
    const QByteArray vp8x = QByteArray("RIFF") + le(30, 4) + "WEBPVP8X" + le(10, 4) +
                            QByteArray(4, '\0') + le(639, 3) + le(479, 3);
    // Lossless WebP packs both sides, less one, into 14 bits each behind the signature byte 2F: 99
    // in the low bits and 49 shifted by 14 mean 100 by 50.
    const QByteArray vp8l =
        QByteArray("RIFF") + le(20, 4) + "WEBPVP8L" + le(5, 4) + "\x2F" + le((99) | (49 << 14), 4);
    // Lossy WebP has a three-byte frame tag and the start code 9D 01 2A, then width and height
    // stored as they are.
    const QByteArray vp8 = QByteArray("RIFF") + le(30, 4) + "WEBPVP8 " + le(10, 4) +
                           QByteArray(3, '\0') + QByteArray("\x9D\x01\x2A") + le(320, 2) +
                           le(200, 2);
    const Case cases[] = {
        {"gif", QByteArray("GIF89a") + le(12, 2) + le(7, 2), 12, 7},
        {"webp extended", vp8x, 640, 480},
        {"webp lossless", vp8l, 100, 50},
        {"webp lossy", vp8, 320, 200},
        {"tiff", tiffWithShorts({{0x0100, 21}, {0x0101, 13}}), 21, 13},
        {"png", encoded(imageAtDpi(3, 2, 72), "PNG"), 3, 2},
    };
    for (const Case& c : cases) {
        const auto header = ImageHeaderReader::read(c.bytes);
        // Must be fatal, because the lines below dereference the header.
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->pixelWidth, c.width) << c.name;
        EXPECT_EQ(header->pixelHeight, c.height) << c.name;
    }
    EXPECT_EQ(ImageHeaderReader::read(jpegWithExifOrientation(6))->orientation, 6);
    EXPECT_FALSE(ImageHeaderReader::read(QByteArray("not an image")));
}

TEST(ImageHeaderReader, SurvivesTruncatedMutatedAndRandomBytes) {
    const QList<QByteArray> seeds{
        encoded(imageAtDpi(100, 50, 144), "PNG"),
        encoded(imageAtDpi(9, 9, 300), "JPEG"),
        encoded(imageAtDpi(5, 4, 96), "BMP"),
        jpegWithExifOrientation(3),
        tiffWithShorts({{0x0100, 2}, {0x0101, 2}, {0x0112, 1}}),
        QByteArray("GIF87a\x01\x00\x01\x00", 10),
    };
    // The fixed seed makes each run produce the same bytes, so a failure can be repeated.
    QRandomGenerator random(20261213);
    for (const QByteArray& seed : seeds) {
        // Tries each cut from the empty input up to the full seed; the result is ignored, since
        // returning at all is what counts. The 4096 cap bounds the work for large seeds.
        for (qsizetype length = 0; length <= seed.size() && length < 4096; ++length) {
            ImageHeaderReader::read(QByteArrayView(seed).first(length));
        }
        for (int round = 0; round < 3000; ++round) {
            QByteArray mutated = seed.left(4096);
            const int flips = 1 + random.bounded(8);
            for (int flip = 0; flip < flips && !mutated.isEmpty(); ++flip) {
                mutated[random.bounded(int(mutated.size()))] = char(random.bounded(256));
            }
            const auto header = ImageHeaderReader::read(mutated);
            // A changed byte may yield any size or none, so non-negative sides are the only thing
            // that can be asked.
            if (header) {
                EXPECT_GE(header->pixelWidth, 0);
                EXPECT_GE(header->pixelHeight, 0);
            }
        }
    }
    // Real signatures get the random tail past format recognition and into the parsers. Two need
    // an explicit length because they contain a zero byte.
    const QByteArray prefixes[] = {
        "\x89PNG\r\n\x1A\n",   "\xFF\xD8", "GIF89a", "BM", "RIFF", QByteArray("II*\0", 4),
        QByteArray("MM\0*", 4)};
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = prefixes[round % std::size(prefixes)];
        const int length = random.bounded(200);
        for (int index = 0; index < length; ++index) {
            bytes.append(char(random.bounded(256)));
        }
        ImageHeaderReader::read(bytes);
        // Runs the same bytes through base64 decoding too. This call takes no key, unlike
        // dataURLSize.
        MDMediaSizeCache::measureDataURL(dataURL(bytes));
    }
}

TEST(MediaKind, KindsComeFromThePathExtension) {
    // Outer spaces, the query and the fragment are dropped and the extension is lower-cased.
    EXPECT_EQ(mdMediaPathExtension(u" photo.PNG?size=2#top "_s), u"png"_s);
    EXPECT_EQ(mdMediaKind(mdMediaPathExtension(u"photo.PNG?size=2#top"_s)), MDMediaKind::image);
    EXPECT_EQ(mdMediaKind(mdMediaPathExtension(u"file:///a/b/clip.mov"_s)), MDMediaKind::video);
    EXPECT_EQ(mdMediaPathExtension(u"my%20song.MP3?x"_s), u"mp3"_s);
    EXPECT_EQ(mdMediaPathExtension(u"a b/song.flac#t"_s), u"flac"_s);
    EXPECT_EQ(mdMediaKind(u"zzz"), MDMediaKind::unknown);
    EXPECT_EQ(mdMediaKind(u" PDF\n"), MDMediaKind::pdf);
    // Pins the number of extensions, so adding or removing one means changing this figure as well.
    EXPECT_EQ(mdMediaSupportedFileExtensions().size(), 33);
    EXPECT_EQ(mediaStatusText(MDMediaKind::audio), u"Loading audio"_s);
}
