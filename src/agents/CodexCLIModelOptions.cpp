/*
 * Turns a model catalogue in JSON into what the menus offer: the model IDs, and for one model its
 * reasoning levels and service tiers. Built-in values stand in when the catalogue cannot be read,
 * does not list the model or lacks reasoning data. Model IDs pass through mappedModelID before
 * options are looked up, so an empty or retired ID gets the default model's options. A requested
 * effort is checked separately, by resolvedReasoningEffort on the finished options.
 */
#include "agents/CodexCLIModelOptions.h"

#include "agents/AgentJSON.h"

#include <QCoreApplication>
#include <algorithm>

namespace quillmar {

namespace {

// Lower comes first; a model without a priority sorts after the others.
constexpr qint64 missingPriority = 999;

// These IDs are replaced by the default model in mappedModelID and are not added back to the list
// as a selection. defaultModel must stay out of this list, or the replacement would itself be
// retired.
const QStringList& retiredModelIDs() {
    static const QStringList ids{QStringLiteral("gpt-5"), QStringLiteral("gpt-5.3"),
                                 QStringLiteral("o4-mini"), QStringLiteral("o3")};
    return ids;
}

// The texts are translated once, on the first call, so the translator has to be installed before
// then. QT_TRANSLATE_NOOP marks the literals for extraction, because translate() receives them
// only as variables.
const QList<CodexCLIReasoningOption>& builtInReasoningOptions() {
    static const QList<CodexCLIReasoningOption> options = [] {
        const auto option = [](const char* effort, const char* title, const char* detail) {
            return CodexCLIReasoningOption{
                QString::fromLatin1(effort),
                //: AI chat Codex reasoning menu
                QCoreApplication::translate("CodexCLIModelOptions", title),
                //: AI chat Codex reasoning menu tooltip
                QCoreApplication::translate("CodexCLIModelOptions", detail)};
        };
        return QList<CodexCLIReasoningOption>{
            option(
                "low", QT_TRANSLATE_NOOP("CodexCLIModelOptions", "Low"),
                QT_TRANSLATE_NOOP("CodexCLIModelOptions", "Fast responses with lighter reasoning")),
            option("medium", QT_TRANSLATE_NOOP("CodexCLIModelOptions", "Medium"),
                   QT_TRANSLATE_NOOP("CodexCLIModelOptions",
                                     "Balances speed and reasoning depth for everyday tasks")),
            option("high", QT_TRANSLATE_NOOP("CodexCLIModelOptions", "High"),
                   QT_TRANSLATE_NOOP("CodexCLIModelOptions",
                                     "Greater reasoning depth for complex problems")),
            option("xhigh", QT_TRANSLATE_NOOP("CodexCLIModelOptions", "XHigh"),
                   QT_TRANSLATE_NOOP("CodexCLIModelOptions",
                                     "Extra high reasoning depth for complex problems")),
        };
    }();
    return options;
}

// "minimal" becomes "Minimal", "very high" "Very High".
QString capitalised(const QString& text) {
    // Lowering first makes "HIGH" into "High". Only white space starts a new word, so "x-high"
    // becomes "X-high".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// The "models" list of a catalogue, when the text is one.
std::optional<JSONValue::Array> catalogueModels(const QString& catalogue) {
    const auto parsed = JSONValue::parse(catalogue.toUtf8());
    if (!parsed || !parsed->objectValue()) {
        return std::nullopt;
    }
    const JSONValue::Array* models = agentjson::objectList(*parsed, u"models");
    // The array is copied out because parsed is destroyed when this function returns.
    return models ? std::optional(*models) : std::nullopt;
}

} // namespace

const QString CodexCLIModelOptions::defaultModel = QStringLiteral("gpt-5.5");
const QStringList CodexCLIModelOptions::fallbackModelIDs{
    QStringLiteral("gpt-5.5"), QStringLiteral("gpt-5.4"), QStringLiteral("gpt-5.4-mini"),
    QStringLiteral("gpt-5.3-codex-spark")};

bool CodexCLIModelOptions::isRetiredModelID(const QString& model) {
    return retiredModelIDs().contains(model);
}

// Both "" and "o3" become "gpt-5.5"; an ID that is merely unknown is passed through unchanged.
QString CodexCLIModelOptions::mappedModelID(const QString& model) {
    return model.isEmpty() || isRetiredModelID(model) ? defaultModel : model;
}

CodexCLIModelOptions CodexCLIModelOptions::builtInOptions(const QString& model) {
    CodexCLIModelOptions options;
    options.model = mappedModelID(model);
    options.reasoningOptions = builtInReasoningOptions();
    // This is set for every model, and options() relies on that when it dereferences the built-in
    // default. The comparisons use the mapped ID, so a retired "o3" gets the tier of "gpt-5.5".
    options.defaultReasoningEffort =
        options.model == u"gpt-5.3-codex-spark" ? QStringLiteral("high") : QStringLiteral("medium");
    if (options.model == u"gpt-5.5" || options.model == u"gpt-5.4") {
        options.serviceTiers.append(
            {QStringLiteral("priority"),
             //: AI chat Codex speed menu
             QCoreApplication::translate("CodexCLIModelOptions", "Fast"),
             //: AI chat Codex speed menu tooltip
             QCoreApplication::translate("CodexCLIModelOptions", "1.5x speed, increased usage")});
    }
    return options;
}

CodexCLIModelOptions CodexCLIModelOptions::options(const QString& catalogue, const QString& model) {
    CodexCLIModelOptions builtIn = builtInOptions(model);
    const auto models = catalogueModels(catalogue);
    if (!models) {
        return builtIn;
    }
    // An entry without a "slug" gives an empty optional, which equals no ID. If a slug occurs
    // twice, the first entry is used.
    const auto entry = std::find_if(models->cbegin(), models->cend(), [&](const JSONValue& e) {
        return agentjson::string(e, u"slug") == builtIn.model;
    });
    if (entry == models->cend()) {
        return builtIn;
    }

    // Starts afresh rather than from builtIn, so an entry without service tiers offers none, even
    // where the built-in options have "priority".
    CodexCLIModelOptions options;
    options.model = builtIn.model;
    if (const JSONValue::Array* levels =
            agentjson::objectList(*entry, u"supported_reasoning_levels")) {
        for (const JSONValue& level : *levels) {
            const auto effort = agentjson::string(level, u"effort");
            if (!effort) {
                continue;
            }
            // capitalised() would turn "xhigh" into "Xhigh", hence the fixed title.
            options.reasoningOptions.append(
                {*effort, *effort == u"xhigh" ? QStringLiteral("XHigh") : capitalised(*effort),
                 agentjson::string(level, u"description").value_or(QString())});
        }
    }
    if (options.reasoningOptions.isEmpty()) {
        options.reasoningOptions = builtIn.reasoningOptions;
    }
    // The catalogue's default is taken without checking that it is among the levels;
    // resolvedReasoningEffort makes that check.
    options.defaultReasoningEffort = agentjson::string(*entry, u"default_reasoning_level")
                                         .value_or(*builtIn.defaultReasoningEffort);
    if (const JSONValue::Array* tiers = agentjson::objectList(*entry, u"service_tiers")) {
        for (const JSONValue& tier : *tiers) {
            const auto id = agentjson::string(tier, u"id");
            // A tier without an ID is skipped, while a missing name is made from the ID:
            // "priority" shows as "Priority".
            if (!id) {
                continue;
            }
            options.serviceTiers.append(
                {*id, agentjson::string(tier, u"name").value_or(capitalised(*id)),
                 agentjson::string(tier, u"description").value_or(QString())});
        }
    }
    options.defaultServiceTier = agentjson::string(*entry, u"default_service_tier");
    return options;
}

std::optional<QString>
CodexCLIModelOptions::resolvedReasoningEffort(const std::optional<QString>& requested) const {
    const auto offered = [&](const std::optional<QString>& effort) {
        return effort && std::any_of(reasoningOptions.cbegin(), reasoningOptions.cend(),
                                     [&](const auto& option) { return option.effort == *effort; });
    };
    // With "low" and "medium" offered and "medium" as the default, a request for "xhigh" gives
    // "medium". If the default is not offered either, the first option is taken, so there is no
    // result only when the option list is empty.
    if (offered(requested)) {
        return requested;
    }
    if (offered(defaultReasoningEffort)) {
        return defaultReasoningEffort;
    }
    if (!reasoningOptions.isEmpty()) {
        return reasoningOptions.front().effort;
    }
    return std::nullopt;
}

QStringList CodexCLIModelOptions::modelIDsFromCatalogue(const QString& catalogue,
                                                        const QString& selected) {
    const auto models = catalogueModels(catalogue);
    if (!models) {
        return modelIDsAddingSelected(fallbackModelIDs, selected);
    }
    QList<std::pair<qint64, QString>> listed;
    for (const JSONValue& entry : *models) {
        const auto slug = agentjson::string(entry, u"slug");
        const auto visibility = agentjson::string(entry, u"visibility");
        // A model without a "visibility" counts as listed; with one, only the value "list" is
        // accepted.
        if (!slug || (visibility && *visibility != u"list")) {
            continue;
        }
        // A priority that is no finite number in range sorts like a missing one.
        const JSONValue* priority = agentjson::member(entry, u"priority");
        // The type is checked first so that a value that is not a number never reaches
        // agentjson::integer.
        const bool numeric = priority && (priority->intValue() || priority->doubleValue());
        listed.append(
            {numeric ? agentjson::integer(*priority).value_or(missingPriority) : missingPriority,
             *slug});
    }
    // Stability keeps the catalogue's order among equal priorities, including all models without
    // one. Priorities 2, none and 1 for a, b and c give c, a, b.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList ids;
    for (const auto& [priority, slug] : listed) {
        ids.append(slug);
    }
    // A readable catalogue in which no model is listed falls back to the built-in IDs, just like
    // an unreadable one.
    return modelIDsAddingSelected(ids.isEmpty() ? fallbackModelIDs : ids, selected);
}

QStringList CodexCLIModelOptions::modelIDsAddingSelected(const QStringList& ids,
                                                         const QString& selected) {
    QStringList list = ids;
    // A selected ID that the list lacks goes to the front: "c" with a, b gives c, a, b. One
    // already present keeps its place.
    if (!selected.isEmpty() && !isRetiredModelID(selected) && !list.contains(selected)) {
        list.prepend(selected);
    }
    // Duplicates can come from the catalogue itself; the first occurrence stays, which after
    // sorting is the one with the lowest priority number.
    list.removeDuplicates();
    return list;
}

} // namespace quillmar
