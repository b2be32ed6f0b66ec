/*
 * Maps the content parts of messages and the citations in output text to JSON, by pairing struct
 * members with wire keys and enumerators with wire strings. Each function builds its codec as a
 * function-local static on the first call, which C++ makes thread-safe, and returns a reference
 * that stays valid until static destruction at exit. Enum overloads take an unnamed argument whose
 * type alone selects the codec. The unions rest on the tags: each of their alternatives accepts a
 * single string as its "type".
 */
#include "llm/schemas/ContentParts.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// With one enumerator and one string the tag is a constant: "input_text" decodes to inputText and
// another string fails, which lets InputContent discard the wrong alternatives.
const EnumCodec& wireCodec(InputTextContent::_TypePayload) {
    static const auto codec =
        stringEnum<InputTextContent::_TypePayload>("_TypePayload", {"input_text"});
    return codec;
}

const Codec& InputTextContent::wireCodec() {
    static const RecordCodec codec("InputTextContent", {field<&InputTextContent::_type>("type"),
                                                        field<&InputTextContent::text>("text")});
    return codec;
}

const EnumCodec& wireCodec(InputImageContent::_TypePayload) {
    static const auto codec =
        stringEnum<InputImageContent::_TypePayload>("_TypePayload", {"input_image"});
    return codec;
}

// A JSON string fits both members: "a.png" fills value1 and, as a free-form value takes anything,
// value2 as well. A number such as 7 fills value2 alone, so readers must test value1 before using
// it.
const Codec& InputImageContent::ImageUrlPayload::wireCodec() {
    static const AnyOfCodec codec("ImageUrlPayload",
                                  {anyOfMember<&InputImageContent::ImageUrlPayload::value1>(),
                                   anyOfMember<&InputImageContent::ImageUrlPayload::value2>()});
    return codec;
}

const Codec& InputImageContent::FileIdPayload::wireCodec() {
    static const AnyOfCodec codec("FileIdPayload",
                                  {anyOfMember<&InputImageContent::FileIdPayload::value1>(),
                                   anyOfMember<&InputImageContent::FileIdPayload::value2>()});
    return codec;
}

const EnumCodec& wireCodec(InputImageContent::DetailPayload) {
    // Strings pair with enumerators by position, so "auto" at index 2 gives _auto. Reordering one
    // list alone would swap meanings without a compile error. The enumerator has an underscore
    // because auto is a C++ keyword; the wire string has none.
    static const auto codec =
        stringEnum<InputImageContent::DetailPayload>("DetailPayload", {"low", "high", "auto"});
    return codec;
}

const Codec& InputImageContent::wireCodec() {
    static const RecordCodec codec("InputImageContent",
                                   {field<&InputImageContent::_type>("type"),
                                    field<&InputImageContent::imageUrl>("image_url"),
                                    field<&InputImageContent::fileId>("file_id"),
                                    field<&InputImageContent::detail>("detail")});
    return codec;
}

const EnumCodec& wireCodec(InputFileContent::_TypePayload) {
    static const auto codec =
        stringEnum<InputFileContent::_TypePayload>("_TypePayload", {"input_file"});
    return codec;
}

const Codec& InputFileContent::FileIdPayload::wireCodec() {
    static const AnyOfCodec codec("FileIdPayload",
                                  {anyOfMember<&InputFileContent::FileIdPayload::value1>(),
                                   anyOfMember<&InputFileContent::FileIdPayload::value2>()});
    return codec;
}

const Codec& InputFileContent::wireCodec() {
    static const RecordCodec codec("InputFileContent",
                                   {field<&InputFileContent::_type>("type"),
                                    field<&InputFileContent::fileId>("file_id"),
                                    field<&InputFileContent::filename>("filename"),
                                    field<&InputFileContent::fileData>("file_data")});
    return codec;
}

const Codec& InputContent::wireCodec() {
    // No discriminator key is named here, so the tags decide during the trial: a part with
    // "type":"input_image" fails the tag codecs of the text and file parts, which leaves
    // InputImageContent.
    static const auto codec = oneOf<&InputContent::value>("InputContent");
    return codec;
}

const EnumCodec& wireCodec(FileCitationBody::_TypePayload) {
    static const auto codec =
        stringEnum<FileCitationBody::_TypePayload>("_TypePayload", {"file_citation"});
    return codec;
}

const Codec& FileCitationBody::wireCodec() {
    static const RecordCodec codec("FileCitationBody", {field<&FileCitationBody::_type>("type"),
                                                        field<&FileCitationBody::fileId>("file_id"),
                                                        field<&FileCitationBody::index>("index")});
    return codec;
}

const EnumCodec& wireCodec(UrlCitationBody::_TypePayload) {
    static const auto codec =
        stringEnum<UrlCitationBody::_TypePayload>("_TypePayload", {"url_citation"});
    return codec;
}

const Codec& UrlCitationBody::wireCodec() {
    static const RecordCodec codec(
        "UrlCitationBody",
        {field<&UrlCitationBody::_type>("type"), field<&UrlCitationBody::url>("url"),
         field<&UrlCitationBody::startIndex>("start_index"),
         field<&UrlCitationBody::endIndex>("end_index"), field<&UrlCitationBody::title>("title")});
    return codec;
}

const EnumCodec& wireCodec(FilePath::_TypePayload) {
    static const auto codec = stringEnum<FilePath::_TypePayload>("_TypePayload", {"file_path"});
    return codec;
}

// Uses the same three keys as FileCitationBody, so {"type":"file_path","file_id":"f1","index":0}
// differs from a file citation in the tag value alone. Loosening either tag would make the two
// indistinguishable.
const Codec& FilePath::wireCodec() {
    static const RecordCodec codec("FilePath", {field<&FilePath::_type>("type"),
                                                field<&FilePath::fileId>("file_id"),
                                                field<&FilePath::index>("index")});
    return codec;
}

const Codec& Annotation::wireCodec() {
    // The second string of each pair has to equal the one in that body's _TypePayload codec:
    // "url_citation" picks UrlCitationBody, whose tag then accepts it. Changing one without the
    // other would choose a body that fails to decode.
    static const auto codec =
        discriminated<&Annotation::value>("Annotation", "type",
                                          {{"FileCitationBody", "file_citation"},
                                           {"UrlCitationBody", "url_citation"},
                                           {"FilePath", "file_path"}});
    return codec;
}

const EnumCodec& wireCodec(OutputTextContent::_TypePayload) {
    static const auto codec =
        stringEnum<OutputTextContent::_TypePayload>("_TypePayload", {"output_text"});
    return codec;
}

const Codec& OutputTextContent::wireCodec() {
    static const RecordCodec codec("OutputTextContent",
                                   {field<&OutputTextContent::_type>("type"),
                                    field<&OutputTextContent::text>("text"),
                                    field<&OutputTextContent::annotations>("annotations")});
    return codec;
}

const EnumCodec& wireCodec(RefusalContent::_TypePayload) {
    static const auto codec = stringEnum<RefusalContent::_TypePayload>("_TypePayload", {"refusal"});
    return codec;
}

const Codec& RefusalContent::wireCodec() {
    // The word serves twice, as tag value and as key of the text:
    // {"type":"refusal","refusal":"No"} sets _type from the first member and the message from the
    // second.
    static const RecordCodec codec("RefusalContent", {field<&RefusalContent::_type>("type"),
                                                      field<&RefusalContent::refusal>("refusal")});
    return codec;
}

const Codec& OutputContent::wireCodec() {
    static const auto codec = oneOf<&OutputContent::value>("OutputContent");
    return codec;
}

} // namespace quillmar::Components::Schemas
