/*
 * Supplies the tier codec; its texts stand in the enumerators' declaration order.
 */
#include "llm/chat/ServiceTier.h"

#include "llm/wire/Declare.h"

namespace quillmar {

const wire::EnumCodec& wireCodec(ServiceTier) {
    static const auto codec =
        wire::stringEnum<ServiceTier>("ServiceTier", {"auto", "default", "flex"});
    return codec;
}

} // namespace quillmar
