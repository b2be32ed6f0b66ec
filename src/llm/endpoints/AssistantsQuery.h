#pragma once

#include "llm/chat/AnyJSONSchema.h"
#include "llm/wire/WireValue.h"

namespace quillmar {

// The records of the assistants endpoints: the create and modify body, one
// assistant, a page of the assistant list, and the tools and resources they
// carry. Decoding is strict (no lenient options); an error anywhere in a
// "tools" or "data" array fails the whole record.

// One function an assistant may call.
struct FunctionDeclaration {
    QString name;
    std::optional<QString> description;
    // The JSON Schema of the arguments.
    std::optional<AnyJSONSchema> parameters;
    QUILLMAR_WIRE_VALUE(FunctionDeclaration)
};

// One tool of an assistant or of a thread run, told apart by "type":
// {"type":"function","function":{...}}, {"type":"code_interpreter"} or
// {"type":"file_search"}. Any other type fails with data corrupted,
// "Invalid tool type".
struct AssistantsTool {
    struct CodeInterpreter {};
    struct FileSearch {};

    std::variant<FunctionDeclaration, CodeInterpreter, FileSearch> value;

    static AssistantsTool function(FunctionDeclaration declaration) {
        return {std::move(declaration)};
    }
    static AssistantsTool codeInterpreter() { return {CodeInterpreter{}}; }
    static AssistantsTool fileSearch() { return {FileSearch{}}; }
    QUILLMAR_WIRE_VALUE(AssistantsTool)
};

struct FileSearchResources {
    std::vector<QString> vectorStoreIds;
    QUILLMAR_WIRE_VALUE(FileSearchResources)
};

struct CodeInterpreterResources {
    std::vector<QString> fileIds;
    QUILLMAR_WIRE_VALUE(CodeInterpreterResources)
};

struct ToolResources {
    std::optional<FileSearchResources> fileSearch;
    std::optional<CodeInterpreterResources> codeInterpreter;
    QUILLMAR_WIRE_VALUE(ToolResources)
};

// The body of the create and modify requests.
struct AssistantsQuery {
    QString model;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> instructions;
    std::optional<std::vector<AssistantsTool>> tools;
    std::optional<ToolResources> toolResources;
    QUILLMAR_WIRE_VALUE(AssistantsQuery)
};

struct AssistantResult {
    QString id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> instructions;
    std::optional<std::vector<AssistantsTool>> tools;
    std::optional<ToolResources> toolResources;
    QUILLMAR_WIRE_VALUE(AssistantResult)
};

// One page of the assistant list.
struct AssistantsResult {
    std::optional<std::vector<AssistantResult>> data;
    std::optional<QString> firstId;
    std::optional<QString> lastId;
    bool hasMore = false;
    QUILLMAR_WIRE_VALUE(AssistantsResult)
};

} // namespace quillmar
