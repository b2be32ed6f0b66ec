#pragma once

#include "llm/wire/WireValue.h"

namespace quillmar {

// The processing tier a chat completion request asks for and its result
// reports. Written as its raw value; any other text fails decoding.
enum class ServiceTier { auto_, defaultTier, flexTier };
QUILLMAR_WIRE_ENUM(ServiceTier);

} // namespace quillmar
