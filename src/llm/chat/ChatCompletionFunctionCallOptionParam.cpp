/*
 * Supplies the codec for the choice of which function a model may call. Reading and writing use
 * different shapes: {"name": {"_0": "lookup"}} is read as a function choice but written as
 * {"type": "function", "function": {"name": "lookup"}}. The plain strings written for the other
 * cases are not accepted by the reader, which takes only objects.
 */
#include "llm/chat/ChatCompletionFunctionCallOptionParam.h"

#include "llm/wire/CustomCodec.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

// The names of the cases in the keyed form, in case order.
const std::array<std::string, 4> caseNames = {"name", "none", "auto", "required"};

} // namespace

const wire::Codec& ChatCompletionFunctionCallOptionParam::wireCodec() {
    using Choice = ChatCompletionFunctionCallOptionParam;
    static const wire::CustomCodec<Choice> codec(
        "ChatCompletionFunctionCallOptionParam", wire::Shape::FreeForm,
        {[](wire::Decoder& decoder, const wire::Json& json, Choice& choice) {
             if (!json.is_object())
                 return decoder.typeMismatch(QStringLiteral("Dictionary<String, Any>"), json);
             const wire::Json* payload = nullptr;
             int matches = 0;
             // Unknown keys are skipped, so {"auto": {}, "x": 1} reads as auto, while {"none": {},
             // "auto": {}} counts two matches and fails below.
             for (auto it = json.begin(); it != json.end(); ++it) {
                 const auto name = std::find(caseNames.begin(), caseNames.end(), it.key());
                 if (name == caseNames.end())
                     continue;
                 ++matches;
                 // The position in caseNames becomes the enum value, so both must keep the same
                 // order: "auto" sits at 2 and gives Kind(2).
                 choice.kind = Kind(name - caseNames.begin());
                 payload = &it.value();
             }
             // This also guards payload, which is still null when no key matched.
             if (matches != 1)
                 return decoder.typeMismatchDescribed(
                     QStringLiteral("ChatCompletionFunctionCallOptionParam"),
                     QStringLiteral("Invalid number of keys found, expected one."));
             const std::string& caseName = caseNames[size_t(choice.kind)];
             auto scope = decoder.enterKey(caseName);
             if (!payload->is_object())
                 return decoder.typeMismatch(QStringLiteral("Dictionary<String, Any>"), *payload);
             // The other cases need an object as payload too, but its contents are ignored.
             if (choice.kind != Kind::function)
                 return true;
             const auto name = payload->find("_0");
             if (name == payload->end())
                 return decoder.keyNotFound("_0");
             auto nameScope = decoder.enterKey("_0");
             return wire::decodeValue(decoder, *name, choice.functionName);
         },
         [](wire::Encoder&, const Choice& choice, wire::Json& json) {
             switch (choice.kind) {
             case Kind::function:
                 json = wire::Json::object();
                 json["type"] = "function";
                 json["function"] =
                     wire::Json::object({{"name", choice.functionName.toStdString()}});
                 return true;
             case Kind::none:
                 json = "none";
                 return true;
             case Kind::auto_:
                 json = "auto";
                 return true;
             case Kind::required:
                 json = "required";
                 return true;
             }
             return true;
         },
         [](const Choice& a, const Choice& b) {
             // The function name counts only for a function choice, so a leftover name does not
             // make two auto choices differ.
             return a.kind == b.kind &&
                    (a.kind != Kind::function || a.functionName == b.functionName);
         },
         [](wire::Hasher& hasher, const Choice& choice) {
             // Follows the same rule as the comparison, because equal choices must hash alike.
             hasher.combine(size_t(choice.kind));
             if (choice.kind == Kind::function)
                 hasher.combineText(choice.functionName);
         }});
    return codec;
}

} // namespace quillmar
