/*
 * Ties the records of the model endpoints to their JSON keys, with one shared codec per record
 * built on first use.
 */
#include "llm/chat/ModelRecords.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

const Codec& ModelQuery::wireCodec() {
    static const RecordCodec codec("ModelQuery", {field<&ModelQuery::model>("model")});
    return codec;
}

const Codec& ModelResult::wireCodec() {
    using R = ModelResult;
    // The helper chosen for a key decides what a bad value costs: "id" fails the record, while the
    // others let it be read.
    static const RecordCodec codec(
        "ModelResult", {field<&R::id>("id"), lenient<&R::created>("created"),
                        tolerant<&R::object>("object"), tolerant<&R::ownedBy>("owned_by")});
    return codec;
}

const Codec& ModelsResult::wireCodec() {
    using R = ModelsResult;
    static const RecordCodec codec("ModelsResult",
                                   {field<&R::data>("data"), field<&R::object>("object")});
    return codec;
}

} // namespace quillmar
