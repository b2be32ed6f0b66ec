#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillmar::wire {

// The one JSON document type of the wire layer. Ordered, so decoded free-form
// members keep their order and encoders write members in key-table order.
// Headers only need this forward declaration; the full nlohmann header stays
// in the .cpp files that walk documents.
using Json = nlohmann::ordered_json;

} // namespace quillmar::wire
