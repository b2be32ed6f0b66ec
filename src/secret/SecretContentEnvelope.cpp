#include "secret/SecretContentEnvelope.h"

#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "platform/core/StrictUtf8.h"
#include "secret/StrictBase64.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace quillmar {

namespace {

using nlohmann::json;

std::optional<QString> stringValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<bool> boolValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

std::optional<double> numberValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// An integer written as 1 or 1.0 alike; a fraction or a value out of range fails.
std::optional<int> integerValue(const json& object, const char* key) {
    const auto number = numberValue(object, key);
    if (!number || std::trunc(*number) != *number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(*number);
}

std::optional<SecretContentMetadata> metadataFromJson(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto id = stringValue(object, "id");
    const auto isSecret = boolValue(object, "isSecret");
    const auto passwordSalt = stringValue(object, "passwordSalt");
    const auto passwordVerifier = stringValue(object, "passwordVerifier");
    const auto encryptionSalt = stringValue(object, "encryptionSalt");
    const auto encryptionVersion = integerValue(object, "encryptionVersion");
    const auto storesPassword = boolValue(object, "storesPasswordInKeychain");
    const auto createdAt = numberValue(object, "createdAt");
    const auto updatedAt = numberValue(object, "updatedAt");
    if (!id || !isSecret || !passwordSalt || !passwordVerifier || !encryptionSalt ||
        !encryptionVersion || !storesPassword || !createdAt || !updatedAt) {
        return std::nullopt;
    }
    return SecretContentMetadata{*id,
                                 *isSecret,
                                 *passwordSalt,
                                 *passwordVerifier,
                                 *encryptionSalt,
                                 *encryptionVersion,
                                 *storesPassword,
                                 *createdAt,
                                 *updatedAt};
}

json metadataToJson(const SecretContentMetadata& metadata) {
    return json{{"id", metadata.id.toStdString()},
                {"isSecret", metadata.isSecret},
                {"passwordSalt", metadata.passwordSalt.toStdString()},
                {"passwordVerifier", metadata.passwordVerifier.toStdString()},
                {"encryptionSalt", metadata.encryptionSalt.toStdString()},
                {"encryptionVersion", metadata.encryptionVersion},
                {"storesPasswordInKeychain", metadata.storesPasswordInKeychain},
                {"createdAt", metadata.createdAt},
                {"updatedAt", metadata.updatedAt}};
}

} // namespace

bool SecretContentEnvelope::startsWithMarker(QByteArrayView firstBytes) {
    return firstBytes.startsWith(secretContentMarker);
}

bool SecretContentEnvelope::fileStartsWithMarker(const QString& path) {
    const auto head = readFileBytes(path, secretContentMarker.size());
    return head && startsWithMarker(*head);
}

QString SecretContentEnvelope::encode(const EncryptedPayload& payload) {
    const json object{{"metadata", metadataToJson(payload.metadata)},
                      {"ciphertext", payload.ciphertext.toStdString()}};
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace);
    return prefix + StrictBase64::encode(QByteArrayView(text.data(), qsizetype(text.size())));
}

namespace {

// A payload as decoded from its JSON, the ciphertext still in its bytes.
struct DecodedPayload {
    SecretContentMetadata metadata;
    std::string ciphertext;
};

std::optional<DecodedPayload> payloadFromJson(QByteArrayView jsonText) {
    auto parsed = parseJsonStrictly(jsonText);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    json& object = *parsed;
    const auto metadata = metadataFromJson(object.value("metadata", json()));
    const auto ciphertext = object.find("ciphertext");
    if (!metadata || ciphertext == object.end() || !ciphertext->is_string()) {
        return std::nullopt;
    }
    return DecodedPayload{*metadata, std::move(ciphertext->get_ref<std::string&>())};
}

std::optional<DecodedPayload> decodePayload(QByteArrayView body) {
    const auto bytes = StrictBase64::decode(body);
    if (!bytes) {
        return std::nullopt;
    }
    return payloadFromJson(*bytes);
}

} // namespace

std::optional<EncryptedPayload> SecretContentEnvelope::decode(QStringView text) {
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    // Characters beyond Latin-1 become "?", which Base64 decoding refuses.
    auto payload = decodePayload(QByteArrayView(text.sliced(prefix.size()).toLatin1()));
    if (!payload) {
        return std::nullopt;
    }
    return EncryptedPayload{payload->metadata, QString::fromStdString(payload->ciphertext)};
}

SecretContentState SecretContentEnvelope::stateOf(QStringView text) {
    if (!text.startsWith(prefix)) {
        return {};
    }
    const auto payload = decode(text);
    return {payload ? std::optional(payload->metadata) : std::nullopt, true};
}

std::optional<QString> SecretContentEnvelope::readUtf8File(const QString& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeStrictUtf8(*bytes, InitialByteOrderMark::keep);
}

std::optional<SecretContentState> SecretContentEnvelope::readSecretPayload(const QString& path) {
    auto file = readFile(path);
    if (!file) {
        return std::nullopt;
    }
    return std::move(file->state);
}

namespace {

QByteArrayView prefixBytes() {
    return QByteArrayView(SecretContentEnvelope::prefix.data(),
                          SecretContentEnvelope::prefix.size());
}

// The file of bytes read whole; absent when they are not text.
std::optional<SecretContentFile> fileOf(const QByteArray& bytes) {
    if (!bytes.startsWith(prefixBytes())) {
        auto text = decodeStrictUtf8(bytes, InitialByteOrderMark::keep);
        if (!text) {
            return std::nullopt;
        }
        return SecretContentFile{{}, {}, std::move(*text), {}, {}};
    }
    if (auto payload = decodePayload(QByteArrayView(bytes).sliced(prefixBytes().size()))) {
        return SecretContentFile{
            {std::move(payload->metadata), true}, std::move(payload->ciphertext), {}, {}, {}};
    }
    // A body that does not decode still marks the file secret, if it is text.
    if (!decodeStrictUtf8(bytes, InitialByteOrderMark::keep)) {
        return std::nullopt;
    }
    return SecretContentFile{{std::nullopt, true}, {}, {}, {}, {}};
}

FileIdentity versionOf(const RegularFile& file) {
    struct stat status {};
    ::fstat(file.descriptor(), &status);
    return FileIdentity::fromStatus(status);
}

// The index of the quote that opens the sealed box's string, when the JSON
// text ends inside it: the value of the outer object's "ciphertext" member.
// None when the text ends anywhere else, such as inside a long salt of the
// metadata, whose ends cannot stand for the box's.
std::optional<qsizetype> openSealedStringAtEnd(QByteArrayView jsonText) {
    constexpr QByteArrayView sealedKey{"ciphertext"};
    int depth = 0;
    std::optional<qsizetype> opening;
    bool escaped = false;
    bool opensSealedValue = false;
    // The last string closed at the outer level, the key its colon names,
    // and whether a colon there waits for its value.
    QByteArrayView lastString;
    QByteArrayView key;
    bool awaitsValue = false;
    for (qsizetype at = 0; at < jsonText.size(); ++at) {
        const char byte = jsonText[at];
        if (opening) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                lastString = jsonText.sliced(*opening + 1, at - *opening - 1);
                opening.reset();
            }
            continue;
        }
        switch (byte) {
        case '"':
            opening = at;
            opensSealedValue = depth == 1 && awaitsValue && key == sealedKey;
            awaitsValue = false;
            break;
        case '{':
        case '[':
            ++depth;
            awaitsValue = false;
            break;
        case '}':
        case ']':
            --depth;
            break;
        case ':':
            if (depth == 1) {
                key = lastString;
                awaitsValue = true;
            }
            break;
        case ',':
            awaitsValue = false;
            break;
        default:
            break;
        }
    }
    return opening && opensSealedValue ? opening : std::nullopt;
}

// Where the string that a JSON text starts inside of closes: the first quote,
// when everything before it is what a sealed box's Base64 holds (its
// alphabet and padding, and "/" escaped as "\/" as some encoders write it).
// None when anything else comes first, such as an escaped quote.
std::optional<qsizetype> sealedStringEnd(QByteArrayView jsonText) {
    for (qsizetype at = 0; at < jsonText.size(); ++at) {
        const char byte = jsonText[at];
        if (byte == '"') {
            return at > 0 ? std::optional(at) : std::nullopt;
        }
        if (byte == '\\') {
            if (at + 1 >= jsonText.size() || jsonText[at + 1] != '/') {
                return std::nullopt;
            }
            ++at;
        } else if (!StrictBase64::isAlphabetByte(byte) && byte != '=') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Where the Base64 between the decoded ends lies in the file, from the start
// of one group of four characters to the start of another.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
};

// The metadata of a body too long to read whole, from its two ends. The body
// is the strict Base64 of one JSON object whose long member is normally the
// sealed box, a string that opens in the decoded head and closes in the
// decoded tail. When the head ends in any other string, the ends are not
// trusted. Cutting that string's content out leaves a short JSON object
// with every other member, decoded as the whole body would be. Each end is
// decoded from a multiple of four characters at its place in the body, so it
// gives the very bytes the whole body's decoding gives there.
struct EndsReading {
    enum class Outcome { found, damaged, undecided };
    Outcome outcome = Outcome::undecided;
    std::optional<SecretContentMetadata> metadata;
    // Set when the metadata found stands before the box: a decoder keeps the
    // last of members named alike, and one could lie in the part not read
    // unless the box's string runs unbroken through it.
    std::optional<Span> unread;
};

// Whether the members that follow the box, from the quote that closes it,
// name a "metadata" member, however its name is written.
bool namesMetadata(QByteArrayView afterBox) {
    QByteArray members("{\"\":\"");
    members += afterBox;
    const auto object = parseJsonStrictly(members);
    return object && object->is_object() && object->contains("metadata");
}

EndsReading metadataFromEnds(QByteArrayView head, QByteArrayView tail, qint64 fileSize) {
    const qint64 bodyStart = prefixBytes().size();
    const qint64 tailStart = fileSize - tail.size();
    // A length or a character that strict Base64 refuses fails the whole body.
    if ((fileSize - bodyStart) % 4 != 0) {
        return {EndsReading::Outcome::damaged, std::nullopt, std::nullopt};
    }
    QByteArrayView headText = head.sliced(bodyStart);
    headText.truncate(headText.size() - headText.size() % 4);
    const qint64 tailSkip = (4 - (tailStart - bodyStart) % 4) % 4;
    const QByteArrayView tailText = tail.sliced(tailSkip);
    const auto headJson = headText.contains('=') ? std::nullopt : StrictBase64::decode(headText);
    const auto tailJson = StrictBase64::decode(tailText);
    if (!headJson || !tailJson) {
        return {EndsReading::Outcome::damaged, std::nullopt, std::nullopt};
    }
    const auto opening = openSealedStringAtEnd(*headJson);
    const auto closing = sealedStringEnd(*tailJson);
    if (!opening || !closing) {
        return {};
    }
    const QByteArray shortened = headJson->first(*opening + 1) + tailJson->sliced(*closing);
    const auto payload = payloadFromJson(shortened);
    if (!payload) {
        return {};
    }
    // The tail ends the file, so no member can follow its metadata.
    if (namesMetadata(QByteArrayView(*tailJson).sliced(*closing))) {
        return {EndsReading::Outcome::found, payload->metadata, std::nullopt};
    }
    return {EndsReading::Outcome::found, payload->metadata,
            Span{bodyStart + headText.size(), tailStart + tailSkip}};
}

// Whether the Base64 of a span decodes to bytes without a quote, so that the
// string open where it starts is still open where it ends. Read piece by
// piece: a large body takes no more memory than one piece, and no JSON is
// decoded.
bool decodesWithoutQuote(const RegularFile& file, Span span) {
    constexpr qint64 pieceLength = 1 << 20;
    static_assert(pieceLength % 4 == 0);
    for (qint64 at = span.from; at < span.to; at += pieceLength) {
        const auto piece = file.readAt(at, qsizetype(std::min(pieceLength, span.to - at)));
        if (!piece || piece->contains('=')) {
            return false;
        }
        const auto bytes = StrictBase64::decode(*piece);
        if (!bytes || bytes->contains('"')) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<SecretContentFile> SecretContentEnvelope::readFile(const QString& path) {
    const auto file = RegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const FileIdentity version = versionOf(*file);
    const auto bytes = file->read();
    if (!bytes) {
        return std::nullopt;
    }
    auto read = fileOf(*bytes);
    if (read) {
        // With the digest of the sealed bytes, the holder tells this version
        // from another by its bytes, whatever its identity says.
        read->version = version.withContent(*bytes);
        read->stamp = SecretEnvelopeStamp::of(*bytes);
    }
    return read;
}

std::optional<SecretContentHeader> SecretContentEnvelope::readHeader(const QString& path) {
    const auto file = RegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const FileIdentity version = versionOf(*file);
    const qint64 size = file->size();
    const qsizetype endLength = SecretEnvelopeStamp::endLength;
    const auto headLength = qsizetype(std::min<qint64>(size, endLength));
    const auto tailLength = qsizetype(std::min<qint64>(size - headLength, endLength));
    auto head = file->readAt(0, headLength);
    auto tail = file->readAt(size - tailLength, tailLength);
    if (!head || !tail) {
        return std::nullopt;
    }
    SecretContentHeader header{{}, version, {size, std::move(*head), std::move(*tail)}};
    const QByteArray& first = header.stamp.head;
    const QByteArray& last = header.stamp.tail;
    if (!first.startsWith(prefixBytes())) {
        return header;
    }
    header.state.isSecretPayload = true;
    if (size <= 2 * endLength) {
        // The two ends are the whole file.
        if (const auto payload = decodePayload(QByteArray(first + last).sliced(prefix.size()))) {
            header.state.metadata = payload->metadata;
        }
        return header;
    }
    const EndsReading ends = metadataFromEnds(first, last, size);
    if (ends.outcome != EndsReading::Outcome::undecided &&
        (!ends.unread || decodesWithoutQuote(*file, *ends.unread))) {
        header.state.metadata = ends.metadata;
        return header;
    }
    const auto bytes = file->read();
    if (!bytes) {
        return std::nullopt;
    }
    if (const auto whole = fileOf(*bytes)) {
        header.state = whole->state;
    }
    return header;
}

} // namespace quillmar
