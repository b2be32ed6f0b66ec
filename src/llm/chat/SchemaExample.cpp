/*
 * Builds the example kinds that carry contents, moving what they are given into the one member the
 * derivation reads for that kind.
 */
#include "llm/chat/SchemaExample.h"

namespace quillmar {

SchemaExample SchemaExample::optional(std::optional<SchemaExample> held) {
    SchemaExample example(Kind::optional);
    // An empty optional keeps its kind but has no children, which is how derivePropertyValue
    // recognises it and fails with nilFoundInExample.
    if (held)
        example.children_.push_back(std::move(*held));
    return example;
}

SchemaExample SchemaExample::object(Properties properties) {
    SchemaExample example(Kind::object);
    example.properties_ = std::move(properties);
    return example;
}

SchemaExample SchemaExample::enumeration(std::optional<std::vector<QString>> caseNames) {
    SchemaExample example(Kind::enumeration);
    // A missing list stays distinct from an empty one; only the missing one gives
    // enumsConformance.
    example.caseNames_ = std::move(caseNames);
    return example;
}

SchemaExample SchemaExample::collection(std::vector<SchemaExample> elements) {
    SchemaExample example(Kind::collection);
    example.children_ = std::move(elements);
    return example;
}

} // namespace quillmar
