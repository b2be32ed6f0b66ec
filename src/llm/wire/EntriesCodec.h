#pragma once

#include "llm/wire/Codec.h"

#include <span>
#include <string_view>

namespace quillmar::wire {

// A codec of a JSON object read as entries (a map from string to a value
// type, or a free-form object). The entry form lets a record keep the members
// that its own keys do not name as additional properties.
class EntriesCodec : public Codec {
public:
    Shape shape() const override { return Shape::Object; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;

    // Decodes each member of `object`, an object, whose key is not one of
    // `excludedKeys`; a value that fails fails the whole map.
    virtual bool decodeEntries(Decoder& decoder, const Json& object,
                               std::span<const std::string_view> excludedKeys,
                               void* value) const = 0;
    // Adds each entry as a member of `object`, an object.
    virtual bool encodeEntries(Encoder& encoder, const void* value, Json& object) const = 0;
};

} // namespace quillmar::wire
