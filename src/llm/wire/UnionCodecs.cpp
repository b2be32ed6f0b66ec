/*
 * Maps a C++ variant to JSON through tables indexed by alternative number. Decoding finds the
 * index by trying alternatives in order, by matching a tag string, or by finding the one key that
 * names a case; decodeAlternative then creates that alternative and fills it. Encoding, equality
 * and hashing ask the variant for its index and pass the held value to the codec at that place.
 * The tables of codecs and accessors and the lists of tags or case names therefore have to keep
 * the same order.
 */
#include "llm/wire/UnionCodecs.h"

#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/Hasher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

namespace {

// The member of a case object that holds the payload.
const char* const payloadKey = "_0";

} // namespace

VariantCodec::VariantCodec(QString name, void* (*member)(void*), const VariantOps& ops)
    : name_(std::move(name))
    , member_(member)
    , ops_(ops) {}

Shape VariantCodec::shape() const {
    // The first codec seeds the fold, so there must be at least one alternative.
    Shape shape = ops_.codecs.front()().shape();
    for (CodecGetter codec : ops_.codecs)
        shape = commonShape(shape, codec().shape());
    return shape;
}

bool VariantCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    const void* variant = variantOf(value);
    const qsizetype index = ops_.index(variant);
    return ops_.codecs[size_t(index)]().encode(encoder, ops_.get[size_t(index)](variant), json);
}

bool VariantCodec::equal(const void* a, const void* b) const {
    const void* left = variantOf(a);
    const void* right = variantOf(b);
    const qsizetype index = ops_.index(left);
    // Different alternatives are unequal even if both would write the same JSON. Past this test,
    // one index is valid for reading both sides.
    if (index != ops_.index(right))
        return false;
    return ops_.codecs[size_t(index)]().equal(ops_.get[size_t(index)](left),
                                              ops_.get[size_t(index)](right));
}

void VariantCodec::hash(Hasher& hasher, const void* value) const {
    const void* variant = variantOf(value);
    const qsizetype index = ops_.index(variant);
    // Mixing in the index lets equal payloads held by different alternatives hash apart.
    hasher.combine(size_t(index));
    ops_.codecs[size_t(index)]().hash(hasher, ops_.get[size_t(index)](variant));
}

bool VariantCodec::decodeAlternative(Decoder& decoder, const Json& json, void* value,
                                     qsizetype index) const {
    // emplace replaces whatever the variant held. If decoding then fails, the variant is left with
    // this partly decoded alternative.
    void* alternative = ops_.emplace[size_t(index)](member_(value));
    return ops_.codecs[size_t(index)]().decode(decoder, json, alternative);
}

OneOfCodec::OneOfCodec(QString name, void* (*member)(void*), const VariantOps& ops,
                       OneOfFailure failure)
    : VariantCodec(std::move(name), member, ops)
    , failure_(std::move(failure)) {}

bool OneOfCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    std::vector<DecodingError> errors;
    // The first success wins, so order matters: with an integer alternative before a double one, 3
    // becomes an integer, while 3.5 fails there and is read as a double.
    for (qsizetype index = 0; index < qsizetype(ops_.codecs.size()); ++index) {
        if (decodeAlternative(decoder, json, value, index))
            return true;
        // Each error is taken before the next try, which keeps the list in alternative order.
        errors.push_back(decoder.takeError());
    }
    if (!failure_.keepUnderlyingErrors)
        errors.clear();
    return decoder.fail({failure_.kind,
                         decoder.codingPath(),
                         failure_.typeName.isEmpty() ? name_ : failure_.typeName,
                         {},
                         failure_.description,
                         std::move(errors)});
}

DiscriminatedCodec::DiscriminatedCodec(QString name, void* (*member)(void*), const VariantOps& ops,
                                       std::string discriminator,
                                       std::vector<std::vector<std::string>> accepted)
    : VariantCodec(std::move(name), member, ops)
    , discriminator_(std::move(discriminator))
    , accepted_(std::move(accepted)) {}

bool DiscriminatedCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_object())
        return decoder.typeMismatch(name_, json);
    const auto found = json.find(discriminator_);
    if (found == json.end())
        return decoder.keyNotFound(discriminator_);
    if (!found->is_string()) {
        // Entering the key makes the error's path point at the tag and not at the object around
        // it.
        auto scope = decoder.enterKey(discriminator_);
        return decoder.typeMismatch(QStringLiteral("String"), *found);
    }
    const auto& tag = found->get_ref<const std::string&>();
    // The position of the matching list is the alternative's index: with {"a"} and {"b","c"}, the
    // tag "c" selects alternative 1. A tag in two lists goes to the earlier one.
    for (size_t index = 0; index < accepted_.size(); ++index) {
        const auto& values = accepted_[index];
        // The alternative receives the whole object, tag included, and since no other is tried,
        // its error is passed on as it is.
        if (std::find(values.begin(), values.end(), tag) != values.end())
            return decodeAlternative(decoder, json, value, qsizetype(index));
    }
    return decoder.keyNotFound(
        discriminator_,
        QStringLiteral(
            "The oneOf structure does not contain the provided discriminator value '%1'.")
            .arg(QString::fromStdString(tag)));
}

KeyedCodec::KeyedCodec(QString name, void* (*member)(void*), const VariantOps& ops,
                       std::vector<std::string> caseNames)
    : VariantCodec(std::move(name), member, ops)
    , caseNames_(std::move(caseNames)) {}

bool KeyedCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_object())
        return decoder.typeMismatch(name_, json);
    qsizetype caseIndex = -1;
    int matches = 0;
    Json::const_iterator member;
    // Keys that name no case are ignored. The loop runs on after a match so that a second one is
    // counted; caseIndex and member are used only when exactly one was found.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const auto name = std::find(caseNames_.begin(), caseNames_.end(), it.key());
        if (name == caseNames_.end())
            continue;
        ++matches;
        caseIndex = name - caseNames_.begin();
        member = it;
    }
    if (matches != 1)
        return decoder.typeMismatchDescribed(
            name_, QStringLiteral("Invalid number of keys found, expected one."));
    if (!decoder.checkDepth())
        return false;
    // Both scopes stay open while the payload decodes, so an error inside it has a path through
    // the case name and the payload key.
    auto caseScope = decoder.enterKey(member.key());
    const Json& inner = member.value();
    if (!inner.is_object())
        return decoder.typeMismatch(QStringLiteral("Dictionary<String, Any>"), inner);
    const auto payload = inner.find(payloadKey);
    if (payload == inner.end())
        return decoder.keyNotFound(payloadKey);
    auto payloadScope = decoder.enterKey(payloadKey);
    return decodeAlternative(decoder, *payload, value, caseIndex);
}

bool KeyedCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    const qsizetype index = ops_.index(variantOf(value));
    const std::string& caseName = caseNames_[size_t(index)];
    auto caseScope = encoder.enterKey(caseName);
    auto payloadScope = encoder.enterKey(payloadKey);
    Json payload;
    // The qualified call skips virtual dispatch; an unqualified one would call this method again
    // without end.
    if (!VariantCodec::encode(encoder, value, payload))
        return false;
    // json is replaced only after the payload has been encoded, so a failure leaves it unchanged.
    // Case "b" with payload 5 gives {"b":{"_0":5}}.
    json = Json::object();
    json[caseName] = Json::object({{payloadKey, std::move(payload)}});
    return true;
}

} // namespace quillmar::wire
