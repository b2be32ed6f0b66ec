/*
 * Frames the entry form as a whole-object codec: decoding checks kind and depth before
 * decodeEntries runs with no excluded keys, and encoding starts from an empty object, discarding
 * what json held.
 */
#include "llm/wire/EntriesCodec.h"

#include "llm/wire/Decoder.h"

#include <nlohmann/json.hpp>

namespace quillmar::wire {

bool EntriesCodec::decode(Decoder& decoder, const Json& json, void* value) const {
    if (!json.is_object())
        return decoder.typeMismatch(name(), json);
    if (!decoder.checkDepth())
        return false;
    return decodeEntries(decoder, json, {}, value);
}

bool EntriesCodec::encode(Encoder& encoder, const void* value, Json& json) const {
    json = Json::object();
    return encodeEntries(encoder, value, json);
}

} // namespace quillmar::wire
