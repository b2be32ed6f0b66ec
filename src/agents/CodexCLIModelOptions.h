#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillmar {

// One reasoning effort of the chat's menu: the value sent as "effort".
struct CodexCLIReasoningOption {
    QString effort;
    QString title;
    QString detail;

    friend bool operator==(const CodexCLIReasoningOption&,
                           const CodexCLIReasoningOption&) = default;
};

// One speed of the chat's menu: the value sent as "serviceTier".
struct CodexCLIServiceTierOption {
    QString id;
    QString name;
    QString detail;

    friend bool operator==(const CodexCLIServiceTierOption&,
                           const CodexCLIServiceTierOption&) = default;
};

// The reasoning and speed choices of one Codex model, from the program's
// model catalogue ("codex debug models") or the built-in table.
struct CodexCLIModelOptions {
    QString model;
    QList<CodexCLIReasoningOption> reasoningOptions;
    std::optional<QString> defaultReasoningEffort;
    QList<CodexCLIServiceTierOption> serviceTiers;
    std::optional<QString> defaultServiceTier;

    static const QString defaultModel;
    // Offered when the catalogue cannot be read, in this order.
    static const QStringList fallbackModelIDs;

    // Retired ids ("gpt-5", "gpt-5.3", "o4-mini", "o3") and the empty id
    // become the default model; others stay.
    static QString mappedModelID(const QString& model);
    static bool isRetiredModelID(const QString& model);

    static CodexCLIModelOptions builtInOptions(const QString& model);
    // The catalogue entry of the model; the built-in options when the text is
    // not a catalogue or does not list the model.
    static CodexCLIModelOptions options(const QString& catalogue, const QString& model);

    // The requested effort when offered, else the model's default when
    // offered, else the first option; none without options.
    std::optional<QString> resolvedReasoningEffort(const std::optional<QString>& requested) const;

    // The listed models of the catalogue by ascending "priority" (999 when
    // missing; ties keep their order), or the fallback ids; then the
    // selected id in front as modelIDsAddingSelected() says.
    static QStringList modelIDsFromCatalogue(const QString& catalogue, const QString& selected);
    // selected goes in front unless empty, retired or already listed;
    // repeated ids keep their first place.
    static QStringList modelIDsAddingSelected(const QStringList& ids, const QString& selected);

    friend bool operator==(const CodexCLIModelOptions&, const CodexCLIModelOptions&) = default;
};

} // namespace quillmar
