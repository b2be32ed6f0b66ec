#pragma once

#include "agents/JSONValue.h"

#include <QList>
#include <QString>
#include <optional>

namespace quillmar {

// One model an agent offers (or one value of its model option): the id selects
// it, the name is shown.
struct ACPModelInfo {
    QString id;
    QString name;

    friend bool operator==(const ACPModelInfo&, const ACPModelInfo&) = default;
};

// The models an agent offers in its "session/new" result, and how one is
// selected: through a configuration option ("session/set_config_option" with
// configId) or through the agent's model list ("session/set_model").
struct ACPModelSelection {
    QList<ACPModelInfo> models;
    std::optional<QString> currentModelId;
    std::optional<QString> selectMethod;
    std::optional<QString> configId;

    // A "select" option whose category or id is "model" wins over a "models"
    // object; with neither the selection is empty.
    static ACPModelSelection parse(const JSONValue& sessionNewResult);
    // The values of a model option: entries with a text "value", and the
    // members of groups one level deep ("options" lists), in order.
    static QList<ACPModelInfo> parseOptionModels(const JSONValue& options);

    friend bool operator==(const ACPModelSelection&, const ACPModelSelection&) = default;
};

} // namespace quillmar
