#pragma once

#include "llm/wire/Field.h"

#include <string_view>
#include <vector>

namespace quillmar::wire {

struct RecordOptions {
    // Members that no key of the record names fail the record (data
    // corrupted, at the first such key in sorted order) instead of being
    // ignored.
    bool rejectUnknownKeys = false;
};

// A JSON object read and written by a key table. Decoding reads the fields
// in table order and stops at the first failure; members the table does not
// name are ignored (and so not written back). Encoding writes the fields in
// table order, required ones always, optional ones only when present. An
// allOf record is a record of Merged fields.
class RecordCodec final : public Codec {
public:
    RecordCodec(QString name, std::vector<Field> fields, RecordOptions options = {});

    QString name() const override { return name_; }
    Shape shape() const override { return Shape::Object; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

private:
    bool decodeField(Decoder& decoder, const Json& object, const Field& field, void* record) const;
    bool encodeField(Encoder& encoder, const Field& field, const void* record, Json& object) const;
    bool rejectUnknownKeys(Decoder& decoder, const Json& object) const;

    QString name_;
    std::vector<Field> fields_;
    std::vector<std::string_view> keys_;
    RecordOptions options_;
};

// An anyOf payload: every member is optional and tried on the same JSON
// value; each that decodes is kept. With none kept, decoding fails with value
// not found, "The anyOf structure did not decode into any child schema.", and
// the errors of all members in member order. A JSON null leaves object and
// free-form members absent without an error.
//
// Encoding writes the first present single-value member (string, number,
// array, enumeration) as the whole value when there is one; otherwise each
// present member writes itself into one object (a key written twice keeps the
// last value), and a free-form member that holds no object is written only
// when it is the one present member. Nothing present writes null.
class AnyOfCodec final : public Codec {
public:
    AnyOfCodec(QString name, std::vector<Field> members);

    QString name() const override { return name_; }
    Shape shape() const override;
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

private:
    QString name_;
    std::vector<Field> members_;
};

// Adds the members of `part`, an object, to `object`; a key both hold takes
// the value of `part`.
void mergeObject(Json& object, Json&& part);

} // namespace quillmar::wire
