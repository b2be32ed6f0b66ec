/*
 * Carries raw bytes through JSON as Base64 text, using one codec made of a decode, an encode, a
 * compare and a hash function.
 */
#include "llm/endpoints/Base64Data.h"

#include "llm/wire/CustomCodec.h"

namespace quillmar {

using namespace wire;

const Codec& Base64Data::wireCodec() {
    static const CustomCodec<Base64Data> codec(
        "Data", Shape::Single,
        {[](Decoder& decoder, const Json& json, Base64Data& data) {
             QString text;
             if (!decodeValue(decoder, json, text))
                 return false;
             // The abort option rejects characters outside the alphabet instead of skipping them:
             // "QUI=" gives the bytes "AB", while "QU?=" is reported as corrupted.
             auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
             if (!decoded)
                 return decoder.dataCorrupted(
                     QStringLiteral("Encountered Data is not valid Base64."));
             data.bytes = std::move(*decoded);
             return true;
         },
         [](Encoder& encoder, const Base64Data& data, Json& json) {
             return encodeValue(encoder, QString::fromLatin1(data.bytes.toBase64()), json);
         },
         [](const Base64Data& a, const Base64Data& b) { return a.bytes == b.bytes; },
         [](Hasher& hasher, const Base64Data& data) {
             // Hashes the text that encoding writes; equal bytes give equal text, so the hash
             // agrees with the comparison above.
             hashValue(hasher, QString::fromLatin1(data.bytes.toBase64()));
         }});
    return codec;
}

} // namespace quillmar
