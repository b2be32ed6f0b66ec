/*
 * Gathers the thirty-six event schemas behind one codec, so that a streamed object can be matched
 * against all of them. The entries carry a member pointer and no key, which means every
 * alternative looks at the same object and not at a nested one. Matching keys and type strings is
 * the job of each schema's own codec, such as those in StreamEvents.cpp.
 */
#include "llm/schemas/ResponseStreamEvent.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// Returns a function-local static by reference: callers share one object and must not delete it.
// The language makes construction on the first call thread-safe, but calling back into this
// function while that construction is still running is undefined.
const Codec& ResponseStreamEvent::wireCodec() {
    // A new member without an entry here still compiles, but the codec then knows nothing of it
    // and cannot fill it. As an example of the pairing, an object with "type" set to
    // "response.output_text.delta" belongs to value32, because that member is the
    // ResponseTextDeltaEvent.
    static const AnyOfCodec codec("ResponseStreamEvent",
                                  {anyOfMember<&ResponseStreamEvent::value1>(),
                                   anyOfMember<&ResponseStreamEvent::value2>(),
                                   anyOfMember<&ResponseStreamEvent::value3>(),
                                   anyOfMember<&ResponseStreamEvent::value4>(),
                                   anyOfMember<&ResponseStreamEvent::value5>(),
                                   anyOfMember<&ResponseStreamEvent::value6>(),
                                   anyOfMember<&ResponseStreamEvent::value7>(),
                                   anyOfMember<&ResponseStreamEvent::value8>(),
                                   anyOfMember<&ResponseStreamEvent::value9>(),
                                   anyOfMember<&ResponseStreamEvent::value10>(),
                                   anyOfMember<&ResponseStreamEvent::value11>(),
                                   anyOfMember<&ResponseStreamEvent::value12>(),
                                   anyOfMember<&ResponseStreamEvent::value13>(),
                                   anyOfMember<&ResponseStreamEvent::value14>(),
                                   anyOfMember<&ResponseStreamEvent::value15>(),
                                   anyOfMember<&ResponseStreamEvent::value16>(),
                                   anyOfMember<&ResponseStreamEvent::value17>(),
                                   anyOfMember<&ResponseStreamEvent::value18>(),
                                   anyOfMember<&ResponseStreamEvent::value19>(),
                                   anyOfMember<&ResponseStreamEvent::value20>(),
                                   anyOfMember<&ResponseStreamEvent::value21>(),
                                   anyOfMember<&ResponseStreamEvent::value22>(),
                                   anyOfMember<&ResponseStreamEvent::value23>(),
                                   anyOfMember<&ResponseStreamEvent::value24>(),
                                   anyOfMember<&ResponseStreamEvent::value25>(),
                                   anyOfMember<&ResponseStreamEvent::value26>(),
                                   anyOfMember<&ResponseStreamEvent::value27>(),
                                   anyOfMember<&ResponseStreamEvent::value28>(),
                                   anyOfMember<&ResponseStreamEvent::value29>(),
                                   anyOfMember<&ResponseStreamEvent::value30>(),
                                   anyOfMember<&ResponseStreamEvent::value31>(),
                                   anyOfMember<&ResponseStreamEvent::value32>(),
                                   anyOfMember<&ResponseStreamEvent::value33>(),
                                   anyOfMember<&ResponseStreamEvent::value34>(),
                                   anyOfMember<&ResponseStreamEvent::value35>(),
                                   anyOfMember<&ResponseStreamEvent::value36>()});
    return codec;
}

} // namespace quillmar::Components::Schemas
