/*
 * Turns the result of "session/new" into the models on offer and the method that selects one. A
 * configuration option is looked for first, and its values are read by parseOptionModels; the
 * "models" object is read when no such option is found. An entry without an id is dropped, and one
 * without a name shows its id instead.
 */
#include "agents/ACPModelSelection.h"

#include "agents/AgentJSON.h"

namespace quillmar {

namespace {

bool isModelOption(const JSONValue& option) {
    // The type is required in both cases; category or id alone is not enough.
    return agentjson::string(option, u"type") == u"select" &&
           (agentjson::string(option, u"category") == u"model" ||
            agentjson::string(option, u"id") == u"model");
}

std::optional<ACPModelInfo> optionValue(const JSONValue& entry) {
    const auto value = agentjson::string(entry, u"value");
    if (!value) {
        return std::nullopt;
    }
    return ACPModelInfo{*value, agentjson::string(entry, u"name").value_or(*value)};
}

} // namespace

ACPModelSelection ACPModelSelection::parse(const JSONValue& result) {
    ACPModelSelection selection;
    if (const JSONValue::Array* options = agentjson::objectList(result, u"configOptions")) {
        for (const JSONValue& option : *options) {
            if (!isModelOption(option)) {
                continue;
            }
            // The first matching option settles the result even when it has no "options": the list
            // is then empty and the "models" object is not read.
            const JSONValue* values = agentjson::member(option, u"options");
            selection.models = values ? parseOptionModels(*values) : QList<ACPModelInfo>();
            selection.currentModelId = agentjson::string(option, u"currentValue");
            selection.selectMethod = QStringLiteral("session/set_config_option");
            // An option matched by its category may lack an id, so "model" stands in for it.
            selection.configId = agentjson::string(option, u"id").value_or(QStringLiteral("model"));
            return selection;
        }
    }
    const JSONValue* models = agentjson::member(result, u"models");
    if (!models || !models->objectValue()) {
        return selection;
    }
    const JSONValue::Array* available = agentjson::objectList(*models, u"availableModels");
    // Without a list selectMethod stays unset, so no way of selecting is reported.
    if (!available) {
        return selection;
    }
    for (const JSONValue& entry : *available) {
        if (const auto id = agentjson::string(entry, u"modelId")) {
            selection.models.append({*id, agentjson::string(entry, u"name").value_or(*id)});
        }
    }
    selection.currentModelId = agentjson::string(*models, u"currentModelId");
    selection.selectMethod = QStringLiteral("session/set_model");
    return selection;
}

QList<ACPModelInfo> ACPModelSelection::parseOptionModels(const JSONValue& options) {
    QList<ACPModelInfo> models;
    const JSONValue::Array* entries = agentjson::objectList(options);
    if (!entries) {
        return models;
    }
    for (const JSONValue& entry : *entries) {
        if (const auto model = optionValue(entry)) {
            // An entry with its own value counts as a model even if it also has "options"; a group
            // inside a group has no value and is dropped.
            models.append(*model);
        } else if (const JSONValue::Array* group = agentjson::objectList(entry, u"options")) {
            for (const JSONValue& member : *group) {
                if (const auto grouped = optionValue(member)) {
                    models.append(*grouped);
                }
            }
        }
    }
    return models;
}

} // namespace quillmar
