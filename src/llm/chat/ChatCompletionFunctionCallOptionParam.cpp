#include "llm/chat/ChatCompletionFunctionCallOptionParam.h"

#include "llm/wire/CustomCodec.h"

#include <nlohmann/json.hpp>

namespace quillmar {

const wire::Codec& ChatCompletionFunctionCallOptionParam::wireCodec() {
    using Choice = ChatCompletionFunctionCallOptionParam;
    static const wire::CustomCodec<Choice> codec(
        "ChatCompletionFunctionCallOptionParam", wire::Shape::FreeForm,
        {[](wire::Decoder& decoder, const wire::Json&, Choice&) {
             return decoder.dataCorrupted(QStringLiteral("A tool choice is written, never read."));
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
             return a.kind == b.kind &&
                    (a.kind != Kind::function || a.functionName == b.functionName);
         },
         [](wire::Hasher& hasher, const Choice& choice) {
             hasher.combine(size_t(choice.kind));
             if (choice.kind == Kind::function)
                 hasher.combineText(choice.functionName);
         }});
    return codec;
}

} // namespace quillmar
