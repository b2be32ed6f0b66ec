#pragma once

#include "llm/schemas/Tools.h"
#include "llm/wire/WireValue.h"

namespace quillmar {

// Asks a search-capable model to consult the web. Written as an object with
// "user_location" and "search_context_size", each only when set ({} when
// neither is).
struct ChatWebSearchOptions {
    // How much search context to use; the Responses records' context size.
    using SearchContextSize = Components::Schemas::WebSearchContextSize;

    struct UserLocation {
        enum class ApproximationType { approximate };
        QUILLMAR_WIRE_NESTED_ENUM(ApproximationType);

        // An approximate location, each part only when known; the Responses
        // records' web search location.
        using Location = Components::Schemas::WebSearchLocation;

        ApproximationType type = ApproximationType::approximate;
        Location approximate;
        QUILLMAR_WIRE_VALUE(UserLocation)
    };

    std::optional<UserLocation> userLocation;
    std::optional<SearchContextSize> searchContextSize;
    QUILLMAR_WIRE_VALUE(ChatWebSearchOptions)
};

} // namespace quillmar
