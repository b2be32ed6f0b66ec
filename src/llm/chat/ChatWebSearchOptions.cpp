/*
 * Ties the web search options and their nested user location to JSON keys, through codecs that are
 * each built on the first call and then shared.
 */
#include "llm/chat/ChatWebSearchOptions.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;
using Options = ChatWebSearchOptions;

const EnumCodec& wireCodec(Options::UserLocation::ApproximationType) {
    // The list of wire texts has one entry for the one enumerator; a new enumerator needs its text
    // here too.
    static const auto codec =
        stringEnum<Options::UserLocation::ApproximationType>("ApproximationType", {"approximate"});
    return codec;
}

const Codec& Options::UserLocation::wireCodec() {
    using R = UserLocation;
    static const RecordCodec codec(
        "UserLocation", {field<&R::type>("type"), field<&R::approximate>("approximate")});
    return codec;
}

const Codec& Options::wireCodec() {
    using R = Options;
    static const RecordCodec codec("WebSearchOptions",
                                   {field<&R::userLocation>("user_location"),
                                    field<&R::searchContextSize>("search_context_size")});
    return codec;
}

} // namespace quillmar
