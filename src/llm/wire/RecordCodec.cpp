/*
 * Moves data between JSON and C++ values through tables of fields that give each member's address,
 * codec and role. A record is decoded field by field into the caller's storage, and the role
 * decides what an absent, null or failing member means. An anyOf payload offers one JSON value to
 * its members and gathers their errors. Encoding walks the same tables, with mergeObject joining
 * parts that share one object. A false result ends the walk at once, except where a failed member
 * may be dropped; there the error is first taken out of the decoder.
 */
#include "llm/wire/RecordCodec.h"

#include "llm/wire/Decoder.h"
#include "llm/wire/Encoder.h"
#include "llm/wire/EntriesCodec.h"
#include "llm/wire/Hasher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar::wire {

void mergeObject(Json& object, Json&& part) {
    // A fresh Json is null, so the first part merged turns it into an object; any other non-object
    // value is discarded.
    if (!object.is_object())
        object = Json::object();
    for (auto it = part.begin(); it != part.end(); ++it)
        object[it.key()] = std::move(it.value());
}

RecordCodec::RecordCodec(QString name, std::vector<Field> fields, RecordOptions options)
    : name_(std::move(name))
    , fields_(std::move(fields))
    , options_(options) {
    // The views do not copy the key texts, which therefore have to outlive the codec.
    for (const Field& field : fields_) {
        if (field.key)
            keys_.emplace_back(field.key);
    }
}

bool RecordCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_object())
        return decoder.typeMismatch(name_, json);
    if (!decoder.checkDepth())
        return false;
    // On failure the fields before the failing one keep what was decoded, so a false result leaves
    // the record partly filled.
    for (const Field& field : fields_) {
        if (!decodeField(decoder, json, field, value))
            return false;
    }
    // Unknown keys are looked at last, so a field's own error takes precedence.
    return !options_.rejectUnknownKeys || rejectUnknownKeys(decoder, json);
}

bool RecordCodec::decodeField(Decoder& decoder, const Json& object, const Field& field,
                              void* record) const {
    void* member = field.member(record);
    const Codec& codec = field.codec();
    // A merged field reads the record's own object and enters no key, so its errors carry the
    // record's path.
    if (field.role == FieldRole::Merged)
        return codec.decode(decoder, object, member);
    // The cast is unchecked: the table has to pair this role with an EntriesCodec. keys_ tells
    // that codec which members the table already names.
    if (field.role == FieldRole::AdditionalProperties)
        return static_cast<const EntriesCodec&>(codec).decodeEntries(decoder, object, keys_,
                                                                     member);

    const auto found = object.find(field.key);
    const bool missing = found == object.end();
    const bool null = !missing && found->is_null();
    const ParsingOptions options = decoder.parsingOptions();
    switch (field.role) {
    case FieldRole::Required:
        if (missing)
            return decoder.keyNotFound(field.key);
        break;
    // Returning true without writing leaves the value the member was constructed with, which is
    // its default. With rawValue 1 an absent key passes but a null goes on to the codec; with 2 it
    // is the reverse, and 3 covers both.
    case FieldRole::Lenient:
        if (missing)
            return options.contains(ParsingOptions::fillRequiredFieldIfKeyNotFound) ||
                   decoder.keyNotFound(field.key);
        if (null && options.contains(ParsingOptions::fillRequiredFieldIfValueNotFound))
            return true;
        break;
    case FieldRole::LenientOptional:
        if ((missing && options.contains(ParsingOptions::fillRequiredFieldIfKeyNotFound)) ||
            (null && options.contains(ParsingOptions::fillRequiredFieldIfValueNotFound))) {
            // The lenient case makes the optional present with a fresh value, whereas the plain
            // optional case below leaves it untouched.
            field.optional->emplace(member);
            return true;
        }
        [[fallthrough]];
    case FieldRole::Optional:
    case FieldRole::Tolerant:
        if (missing || null)
            return true;
        // From here on member points at the value inside the optional, not at the optional.
        member = field.optional->emplace(member);
        break;
    case FieldRole::Merged:
    case FieldRole::AdditionalProperties:
        break;
    }

    auto scope = decoder.enterKey(field.key);
    if (codec.decode(decoder, *found, member))
        return true;
    if (field.role != FieldRole::LenientOptional && field.role != FieldRole::Tolerant)
        return false;
    // A value that does not decode counts as absent for these two roles, so its error is taken and
    // dropped.
    decoder.takeError();
    // emplace has already made the optional present, so it must be emptied again. Its address is
    // fetched anew because member now points inside it.
    field.optional->reset(field.member(record));
    return true;
}

bool RecordCodec::rejectUnknownKeys(Decoder& decoder, const Json& object) const {
    std::vector<std::string_view> unknown;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(keys_.begin(), keys_.end(), it.key()) == keys_.end())
            unknown.emplace_back(it.key());
    }
    if (unknown.empty())
        return true;
    // Sorting makes the reported key independent of the object's iteration order. With only "a"
    // known, {"a":1,"z":2,"c":3} fails at "c" with a count of 2.
    std::sort(unknown.begin(), unknown.end());
    auto scope = decoder.enterKey(unknown.front());
    return decoder.dataCorrupted(
        QStringLiteral(
            "Additional properties are disabled, but found %1 unknown keys during decoding")
            .arg(unknown.size()));
}

bool RecordCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    // Starting from an empty object makes a record with nothing to write come out as {} instead of
    // null.
    json = Json::object();
    for (const Field& field : fields_) {
        if (!encodeField(encoder, field, value, json))
            return false;
    }
    return true;
}

bool RecordCodec::encodeField(Encoder& encoder, const Field& field, const void* record,
                              Json& object) const {
    const void* member = field.memberOf(record);
    const Codec& codec = field.codec();
    // The part is built apart because a record codec begins by replacing its target with an empty
    // object, which would wipe the fields already written.
    if (field.role == FieldRole::Merged) {
        Json part;
        if (!codec.encode(encoder, member, part))
            return false;
        mergeObject(object, std::move(part));
        return true;
    }
    if (field.role == FieldRole::AdditionalProperties)
        return static_cast<const EntriesCodec&>(codec).encodeEntries(encoder, member, object);
    if (field.isOptional()) {
        if (!field.optional->has(member))
            return true;
        member = field.optional->value(member);
    }
    auto scope = encoder.enterKey(field.key);
    return codec.encode(encoder, member, object[field.key]);
}

bool RecordCodec::equal(const void* a, const void* b) const {
    return fieldsEqual(fields_, a, b);
}

// Has to cover the same fields as equal, or equal records could hash differently.
void RecordCodec::hash(Hasher& hasher, const void* value) const {
    hashFields(fields_, hasher, value);
}

AnyOfCodec::AnyOfCodec(QString name, std::vector<Field> members)
    : name_(std::move(name))
    , members_(std::move(members)) {}

Shape AnyOfCodec::shape() const {
    // Asked when encoding, not when the table is built, so that member
    // codecs are looked up lazily.
    Shape shape = members_.front().codec().shape();
    for (const Field& member : members_)
        shape = commonShape(shape, member.codec().shape());
    return shape;
}

bool AnyOfCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    std::vector<DecodingError> errors;
    bool decoded = false;
    // A success does not end the loop, so several members can be filled from one value. Errors
    // collected on the way are dropped once any member has decoded.
    for (const Field& member : members_) {
        const Codec& codec = member.codec();
        if (json.is_null() && codec.shape() != Shape::Single)
            continue;
        void* slot = member.member(value);
        if (codec.decode(decoder, json, member.optional->emplace(slot))) {
            decoded = true;
        } else {
            errors.push_back(decoder.takeError());
            // Without the reset, a half-decoded member would count as present when encoding or
            // comparing.
            member.optional->reset(slot);
        }
    }
    if (decoded)
        return true;
    return decoder.fail(
        {DecodingError::Kind::ValueNotFound,
         decoder.codingPath(),
         name_,
         {},
         QStringLiteral("The anyOf structure did not decode into any child schema."),
         std::move(errors)});
}

bool AnyOfCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    // The second loop needs this count complete. It is, because the first loop leaves early only
    // by returning the single-value member's result.
    int present = 0;
    for (const Field& member : members_) {
        const void* slot = member.memberOf(value);
        if (!member.optional->has(slot))
            continue;
        ++present;
        const Codec& codec = member.codec();
        if (codec.shape() == Shape::Single)
            return codec.encode(encoder, member.optional->value(slot), json);
    }
    for (const Field& member : members_) {
        const void* slot = member.memberOf(value);
        if (!member.optional->has(slot))
            continue;
        Json part;
        if (!member.codec().encode(encoder, member.optional->value(slot), part))
            return false;
        // Two object members giving {"a":1,"b":2} and {"b":3} end as {"a":1,"b":3}. A part that is
        // no object cannot be merged, so it is used only when alone.
        if (part.is_object())
            mergeObject(json, std::move(part));
        else if (present == 1)
            json = std::move(part);
    }
    return true;
}

bool AnyOfCodec::equal(const void* a, const void* b) const {
    return fieldsEqual(members_, a, b);
}

void AnyOfCodec::hash(Hasher& hasher, const void* value) const {
    hashFields(members_, hasher, value);
}

} // namespace quillmar::wire
