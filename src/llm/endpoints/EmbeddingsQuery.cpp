/*
 * Declares how the embeddings request and its result map to JSON, by listing pairs of member and
 * key in static codecs. Each codec is built on the first call of its function, and later calls
 * return the same object. The request's input stands apart, with a codec that reads one form and
 * writes another.
 */
#include "llm/endpoints/EmbeddingsQuery.h"

#include "llm/chat/ReadKeyedCodec.h"
#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

const Codec& EmbeddingsQuery::Input::wireCodec() {
    // The case names pair with the variant's alternatives by position, so both must change
    // together: "intList" is third, as is std::vector<qint64>.
    static const auto keyedForm =
        keyed<&Input::value>("Input", {"string", "stringList", "intList", "intMatrix"});
    static const auto bareForm = oneOf<&Input::value>("Input");
    // Reading goes through the keyed form and writing through the bare one: the text hi is read
    // from {"string":{"_0":"hi"}} but written as "hi".
    static const ReadKeyedCodec codec(keyedForm, bareForm);
    return codec;
}

// Only the parameter's type matters: it selects the overload, and the value is not read.
const EnumCodec& wireCodec(EmbeddingsQuery::EncodingFormat) {
    static const auto codec =
        stringEnum<EmbeddingsQuery::EncodingFormat>("EncodingFormat", {"float", "base64"});
    return codec;
}

const Codec& EmbeddingsQuery::wireCodec() {
    using R = EmbeddingsQuery;
    static const RecordCodec codec(
        "EmbeddingsQuery", {field<&R::input>("input"), field<&R::model>("model"),
                            field<&R::encodingFormat>("encoding_format"), field<&R::user>("user")});
    return codec;
}

const Codec& EmbeddingsResult::Embedding::wireCodec() {
    static const RecordCodec codec("Embedding", {field<&Embedding::object>("object"),
                                                 field<&Embedding::embedding>("embedding"),
                                                 field<&Embedding::index>("index")});
    return codec;
}

const Codec& EmbeddingsResult::Usage::wireCodec() {
    static const RecordCodec codec("Usage", {field<&Usage::promptTokens>("prompt_tokens"),
                                             field<&Usage::totalTokens>("total_tokens")});
    return codec;
}

const Codec& EmbeddingsResult::wireCodec() {
    using R = EmbeddingsResult;
    static const RecordCodec codec("EmbeddingsResult",
                                   {field<&R::data>("data"), field<&R::model>("model"),
                                    field<&R::usage>("usage"), field<&R::object>("object")});
    return codec;
}

} // namespace quillmar
