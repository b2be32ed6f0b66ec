#include "llm/chat/ChatWebSearchOptions.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;
using Options = ChatWebSearchOptions;

const EnumCodec& wireCodec(Options::SearchContextSize) {
    static const auto codec =
        stringEnum<Options::SearchContextSize>("WebSearchContextSize", {"low", "medium", "high"});
    return codec;
}

const EnumCodec& wireCodec(Options::UserLocation::ApproximationType) {
    static const auto codec =
        stringEnum<Options::UserLocation::ApproximationType>("ApproximationType", {"approximate"});
    return codec;
}

const Codec& Options::UserLocation::Location::wireCodec() {
    using R = Location;
    static const RecordCodec codec("WebSearchLocation",
                                   {field<&R::country>("country"), field<&R::region>("region"),
                                    field<&R::city>("city"), field<&R::timezone>("timezone")});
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
