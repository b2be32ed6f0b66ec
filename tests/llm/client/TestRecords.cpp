/*
 * Maps the two sample records to JSON by pairing each member with its key, so that the tests can
 * encode a request body and decode a result.
 */
#include "TestRecords.h"

#include "llm/wire/Declare.h"

namespace quillmar::test {

// The codec is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const wire::Codec& SampleQuery::wireCodec() {
    static const wire::RecordCodec codec("SampleQuery",
                                         {wire::field<&SampleQuery::model>("model"),
                                          wire::field<&SampleQuery::stream>("stream"),
                                          wire::field<&SampleQuery::temperature>("temperature")});
    return codec;
}

// Only "object" is registered as lenient, and it is the member that the tests of the parsing
// options leave out or set to null.
const wire::Codec& SampleChunk::wireCodec() {
    static const wire::RecordCodec codec("SampleChunk",
                                         {wire::field<&SampleChunk::id>("id"),
                                          wire::lenient<&SampleChunk::object>("object"),
                                          wire::field<&SampleChunk::content>("content")});
    return codec;
}

} // namespace quillmar::test
