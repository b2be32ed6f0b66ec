/*
 * Ties the records of the assistants endpoints to their JSON keys. Plain records are field tables
 * handed to a RecordCodec, while a tool, whose shape depends on its "type", has hand-written
 * decode, encode, equality and hash functions in a CustomCodec. Its function case hands the nested
 * object on to the FunctionDeclaration record. Each codec is a function-local static, built on the
 * first call and shared afterwards.
 */
#include "llm/endpoints/AssistantsQuery.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;

const Codec& FunctionDeclaration::wireCodec() {
    using R = FunctionDeclaration;
    static const RecordCodec codec("FunctionDeclaration",
                                   {field<&R::name>("name"), field<&R::description>("description"),
                                    field<&R::parameters>("parameters")});
    return codec;
}

namespace {

// Indexed by the variant's index(), so the order must match the alternatives of
// AssistantsTool::value: function 0, code_interpreter 1, file_search 2. Reordering one without the
// other would write the wrong type.
constexpr const char* toolTypes[] = {"function", "code_interpreter", "file_search"};

// Reads "type" first and picks the variant alternative from its text; "function" is looked up only
// for a function tool. The tool is assigned only on success, so a failed decode leaves it as it
// came.
bool decodeTool(Decoder& decoder, const Json& json, AssistantsTool& tool) {
    if (!json.is_object())
        return decoder.typeMismatch(QStringLiteral("AssistantsTool"), json);
    const auto type = json.find("type");
    if (type == json.end())
        return decoder.keyNotFound("type");
    QString text;
    {
        // The inner block ends this scope before the branches below, so that the "function" scope
        // is not nested in the "type" scope.
        const auto scope = decoder.enterKey("type");
        if (!decodeValue(decoder, *type, text))
            return false;
    }
    if (text == QLatin1String("code_interpreter")) {
        tool.value = AssistantsTool::CodeInterpreter{};
        return true;
    }
    if (text == QLatin1String("function")) {
        const auto function = json.find("function");
        if (function == json.end())
            return decoder.keyNotFound("function");
        FunctionDeclaration declaration;
        const auto scope = decoder.enterKey("function");
        if (!decodeValue(decoder, *function, declaration))
            return false;
        tool.value = std::move(declaration);
        return true;
    }
    if (text == QLatin1String("file_search")) {
        tool.value = AssistantsTool::FileSearch{};
        return true;
    }
    // The first "type" scope has ended, so it is entered again to place the error at the key that
    // holds the unknown text.
    const auto scope = decoder.enterKey("type");
    return decoder.dataCorrupted(QStringLiteral("Invalid tool type"));
}

} // namespace

const Codec& AssistantsTool::wireCodec() {
    static const CustomCodec<AssistantsTool> codec(
        "AssistantsTool", Shape::Object,
        {&decodeTool,
         [](Encoder& encoder, const AssistantsTool& tool, Json& json) {
             json = Json::object();
             json["type"] = toolTypes[tool.value.index()];
             // Only the function alternative carries data; for the other two the "type" member is
             // the whole object.
             if (const auto* declaration = std::get_if<FunctionDeclaration>(&tool.value)) {
                 const auto scope = encoder.enterKey("function");
                 return encodeValue(encoder, *declaration, json["function"]);
             }
             return true;
         },
         [](const AssistantsTool& a, const AssistantsTool& b) {
             // With equal indexes, a declaration in a means there is one in b too, so the std::get
             // below cannot throw. Two code interpreters, or two file searches, are equal by index
             // alone.
             if (a.value.index() != b.value.index())
                 return false;
             const auto* declaration = std::get_if<FunctionDeclaration>(&a.value);
             return !declaration || *declaration == std::get<FunctionDeclaration>(b.value);
         },
         [](Hasher& hasher, const AssistantsTool& tool) {
             // The index goes in first because the two empty alternatives have nothing else to
             // tell them apart. Tools that compare equal feed the hasher the same index.
             hasher.combine(tool.value.index());
             if (const auto* declaration = std::get_if<FunctionDeclaration>(&tool.value))
                 hashValue(hasher, *declaration);
         }});
    return codec;
}

const Codec& FileSearchResources::wireCodec() {
    static const RecordCodec codec(
        "FileSearchResources", {field<&FileSearchResources::vectorStoreIds>("vector_store_ids")});
    return codec;
}

const Codec& CodeInterpreterResources::wireCodec() {
    static const RecordCodec codec("CodeInterpreterResources",
                                   {field<&CodeInterpreterResources::fileIds>("file_ids")});
    return codec;
}

const Codec& ToolResources::wireCodec() {
    using R = ToolResources;
    static const RecordCodec codec(
        "ToolResources",
        {field<&R::fileSearch>("file_search"), field<&R::codeInterpreter>("code_interpreter")});
    return codec;
}

const Codec& AssistantsQuery::wireCodec() {
    using R = AssistantsQuery;
    static const RecordCodec codec(
        "AssistantsQuery",
        {field<&R::model>("model"), field<&R::name>("name"), field<&R::description>("description"),
         field<&R::instructions>("instructions"), field<&R::tools>("tools"),
         field<&R::toolResources>("tool_resources")});
    return codec;
}

const Codec& AssistantResult::wireCodec() {
    using R = AssistantResult;
    static const RecordCodec codec("AssistantResult", {field<&R::id>("id"), field<&R::name>("name"),
                                                       field<&R::description>("description"),
                                                       field<&R::instructions>("instructions"),
                                                       field<&R::tools>("tools"),
                                                       field<&R::toolResources>("tool_resources")});
    return codec;
}

const Codec& AssistantsResult::wireCodec() {
    using R = AssistantsResult;
    // hasMore is the one member of a page that is not optional; even data may be unset, which
    // differs from an empty list.
    static const RecordCodec codec("AssistantsResult",
                                   {field<&R::data>("data"), field<&R::firstId>("first_id"),
                                    field<&R::lastId>("last_id"), field<&R::hasMore>("has_more")});
    return codec;
}

} // namespace quillmar
