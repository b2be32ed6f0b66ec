/*
 * Supplies the codecs that link model identifiers on the wire to the typed forms in the header.
 * The free wireCodec overloads pair an enum with its strings, and the member functions combine
 * that enum with a looser form through AnyOfCodec. ModelIdsResponses takes ModelIdsShared as its
 * first member, so one string is described on two levels. The codecs are function-local statics,
 * built on the first call and shared afterwards, so they don't depend on initialisation order
 * between source files.
 */
#include "llm/schemas/ModelIds.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The list names no enumerators, so position is the only link: index 0 ties "gpt-4.1" to gpt4_1
// and index 8 ties "o3" to o3. An identifier added, removed or moved here needs the same change at
// the same place in the enum. The parameter is unnamed because just its type matters, to choose
// the overload.
const EnumCodec& wireCodec(ModelIdsShared::Value2Payload) {
    static const auto codec = stringEnum<ModelIdsShared::Value2Payload>(
        "Value2Payload", {"gpt-4.1",
                          "gpt-4.1-mini",
                          "gpt-4.1-nano",
                          "gpt-4.1-2025-04-14",
                          "gpt-4.1-mini-2025-04-14",
                          "gpt-4.1-nano-2025-04-14",
                          "o4-mini",
                          "o4-mini-2025-04-16",
                          "o3",
                          "o3-2025-04-16",
                          "o3-mini",
                          "o3-mini-2025-01-31",
                          "o1",
                          "o1-2024-12-17",
                          "o1-preview",
                          "o1-preview-2024-09-12",
                          "o1-mini",
                          "o1-mini-2024-09-12",
                          "gpt-4o",
                          "gpt-4o-2024-11-20",
                          "gpt-4o-2024-08-06",
                          "gpt-4o-2024-05-13",
                          "gpt-4o-audio-preview",
                          "gpt-4o-audio-preview-2024-10-01",
                          "gpt-4o-audio-preview-2024-12-17",
                          "gpt-4o-mini-audio-preview",
                          "gpt-4o-mini-audio-preview-2024-12-17",
                          "gpt-4o-search-preview",
                          "gpt-4o-mini-search-preview",
                          "gpt-4o-search-preview-2025-03-11",
                          "gpt-4o-mini-search-preview-2025-03-11",
                          "chatgpt-4o-latest",
                          "gpt-4o-mini",
                          "gpt-4o-mini-2024-07-18",
                          "gpt-4-turbo",
                          "gpt-4-turbo-2024-04-09",
                          "gpt-4-0125-preview",
                          "gpt-4-turbo-preview",
                          "gpt-4-1106-preview",
                          "gpt-4-vision-preview",
                          "gpt-4",
                          "gpt-4-0314",
                          "gpt-4-0613",
                          "gpt-4-32k",
                          "gpt-4-32k-0314",
                          "gpt-4-32k-0613",
                          "gpt-3.5-turbo",
                          "gpt-3.5-turbo-16k",
                          "gpt-3.5-turbo-0301",
                          "gpt-3.5-turbo-0613",
                          "gpt-3.5-turbo-1106",
                          "gpt-3.5-turbo-0125",
                          "gpt-3.5-turbo-16k-0613"});
    return codec;
}

// Both members describe the same string, not two parts of it. "gpt-4o" gives value1 the text and
// value2 the enumerator gpt4o, while a name outside the list above stays as text in value1 with
// value2 empty.
const Codec& ModelIdsShared::wireCodec() {
    static const AnyOfCodec codec("ModelIdsShared", {anyOfMember<&ModelIdsShared::value1>(),
                                                     anyOfMember<&ModelIdsShared::value2>()});
    return codec;
}

// Repeats the label "Value2Payload" used above; the parameter type, not the label, keeps the two
// overloads apart.
const EnumCodec& wireCodec(ModelIdsResponses::Value2Payload) {
    static const auto codec = stringEnum<ModelIdsResponses::Value2Payload>(
        "Value2Payload",
        {"o1-pro", "o1-pro-2025-03-19", "computer-use-preview", "computer-use-preview-2025-03-11"});
    return codec;
}

// "o1-pro" is not in the shared list, so it ends up as text in value1->value1 and as o1Pro in
// value2. With "gpt-4o" it is the other way round: value1->value2 holds the enumerator and the
// outer value2 stays empty.
const Codec& ModelIdsResponses::wireCodec() {
    static const AnyOfCodec codec("ModelIdsResponses", {anyOfMember<&ModelIdsResponses::value1>(),
                                                        anyOfMember<&ModelIdsResponses::value2>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
