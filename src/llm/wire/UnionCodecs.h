#pragma once

#include "llm/wire/Codec.h"
#include "llm/wire/DecodingError.h"

#include <string>
#include <vector>

namespace quillmar::wire {

// The operations a generic codec needs on a std::variant, one entry per
// alternative, filled in by variantOps<V>() (CodecOf.h).
struct VariantOps {
    qsizetype (*index)(const void* variant);
    std::vector<const void* (*)(const void*)> get;
    // Makes the variant hold a value-initialized alternative and returns it.
    std::vector<void* (*)(void*)> emplace;
    std::vector<CodecGetter> codecs;
};

// The common part of the union codecs: a union type is a struct whose one
// member is a std::variant. Equality is same case and equal values; hashing
// feeds the case index and then the value; encoding writes the held value
// as it writes itself.
class VariantCodec : public Codec {
public:
    VariantCodec(QString name, void* (*member)(void*), const VariantOps& ops);

    QString name() const override { return name_; }
    Shape shape() const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

protected:
    const void* variantOf(const void* value) const { return member_(const_cast<void*>(value)); }
    // Makes the union hold a fresh alternative and decodes it from `json`.
    bool decodeAlternative(Decoder& decoder, const Json& json, void* value, qsizetype index) const;

    QString name_;
    void* (*member_)(void*);
    const VariantOps& ops_;
};

// What an untagged oneOf reports when no alternative decodes. The default is
// the platform's: value not found, "The oneOf structure did not decode into
// any child schema.", with the alternatives' errors in order.
struct OneOfFailure {
    DecodingError::Kind kind = DecodingError::Kind::ValueNotFound;
    QString description =
        QStringLiteral("The oneOf structure did not decode into any child schema.");
    // The error's type name; empty means the union's own name.
    QString typeName;
    bool keepUnderlyingErrors = true;
};

// A oneOf without discriminator: the alternatives are tried in order on the
// same JSON value and the first that decodes is taken.
class OneOfCodec final : public VariantCodec {
public:
    OneOfCodec(QString name, void* (*member)(void*), const VariantOps& ops, OneOfFailure failure);

    bool decode(Decoder& decoder, const Json& json, void* value) const override;

private:
    OneOfFailure failure_;
};

// A oneOf chosen by a discriminator member (in every union here "type"): its
// string is compared exactly with each alternative's accepted values in case
// order, and the first match decodes the whole object. A value no alternative
// accepts fails with key not found for the discriminator, "The oneOf structure
// does not contain the provided discriminator value '<value>'.".
class DiscriminatedCodec final : public VariantCodec {
public:
    DiscriminatedCodec(QString name, void* (*member)(void*), const VariantOps& ops,
                       std::string discriminator, std::vector<std::vector<std::string>> accepted);

    Shape shape() const override { return Shape::Object; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;

private:
    std::string discriminator_;
    std::vector<std::vector<std::string>> accepted_;
};

// An enumeration with payloads in the keyed form {"<case>": {"_0": payload}}.
// Decoding takes the members named exactly after a case; any count but one
// fails with type mismatch, "Invalid number of keys found, expected one.", at
// the object's path. Other members of either object are ignored.
class KeyedCodec final : public VariantCodec {
public:
    KeyedCodec(QString name, void* (*member)(void*), const VariantOps& ops,
               std::vector<std::string> caseNames);

    Shape shape() const override { return Shape::Object; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;

private:
    std::vector<std::string> caseNames_;
};

} // namespace quillmar::wire
