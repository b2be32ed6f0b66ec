#include "app/shell/UpdateFeed.h"

#include "app/shell/SecureWebAddress.h"
#include "platform/core/StrictJson.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

namespace quillmar::UpdateFeed {

namespace {

QString invalidFeed() {
    //: Update check: the feed document is not what the application expects
    return QCoreApplication::translate("UpdateFeed", "The update feed could not be read.");
}

std::optional<QString> stringField(const nlohmann::json& object, const char* name) {
    const auto field = object.find(name);
    if (field == object.end() || !field->is_string())
        return std::nullopt;
    return QString::fromStdString(field->get<std::string>());
}

} // namespace

std::optional<QUrl> configured() {
    return parseAddress(UserDefaults::standard()->stringForKey(key).value_or(defaultValue));
}

std::optional<QUrl> parseAddress(const QString& text) {
    // Releases and their links must not be open to tampering on the way.
    return parseSecureWebAddress(text);
}

std::expected<Release, QString> parse(const QByteArray& document) {
    const auto parsed = parseJsonStrictly(document);
    if (!parsed || !parsed->is_object())
        return std::unexpected(invalidFeed());
    const nlohmann::json& json = *parsed;
    const auto version = stringField(json, "version");
    const auto link = stringField(json, "url");
    if (!version || !link)
        return std::unexpected(invalidFeed());
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(*version, &suffix);
    const auto downloadUrl = parseAddress(*link);
    // The whole version must be dotted numbers: "1.2" but not "1.2-beta".
    if (number.isNull() || suffix != version->size() || !downloadUrl)
        return std::unexpected(invalidFeed());
    return Release{*version, number, *downloadUrl};
}

} // namespace quillmar::UpdateFeed
