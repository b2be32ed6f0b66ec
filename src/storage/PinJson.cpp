/*
 * Turns pins into JSON and back. Encoding takes the pins as they are, while decoding expects
 * hand-edited or damaged input: the shape of the whole array is checked first, then each entry's
 * path, and last its date, which can fall back but does not cost the entry. Neither direction
 * reports an error; what cannot be used is left out.
 */
#include "storage/PinJson.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <optional>

namespace quillmar::pin_json {

namespace {

using json = nlohmann::json;
using Pin = SectionSettingsStore::Pin;

// A pin names an item inside its source, never one outside it.
bool isConfinedPath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) {
        return false;
    }
    // split() keeps empty parts, so "Work//Ideas.md" and "Work/" are refused too, while "a..b.md"
    // passes since whole components are compared.
    for (const QStringView component : QStringView(path).split(u'/')) {
        if (component.isEmpty() || component == u"." || component == u"..") {
            return false;
        }
    }
    return true;
}

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Internet date-time: with or without fractional seconds, always with a zone.
std::optional<QDateTime> parsedDate(const json& value) {
    // Checked before Qt parses, as Qt::ISODateWithMs also takes a bare date, or a time without a
    // zone, which it reads as local time.
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$)"));
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!internetDateTime.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape: "2025-02-30T08:00:00Z" matches it but names no real day.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

json encoded(const QList<Pin>& pins) {
    json pinned = json::array();
    for (const Pin& pin : pins) {
        // Two pairs that each start with a string become one JSON object here, not nested arrays.
        pinned.push_back(
            {{"path", pin.path.toStdString()},
             {"pinned_at", pin.pinnedAt.toUTC().toString(Qt::ISODateWithMs).toStdString()}});
    }
    return pinned;
}

QList<Pin> decoded(const json& pinned) {
    // One element that is no object empties the whole result, whereas an object with a bad path
    // costs only itself.
    if (!pinned.is_array() || !std::all_of(pinned.begin(), pinned.end(), [](const json& element) {
            return element.is_object();
        })) {
        return {};
    }
    QList<Pin> pins;
    for (const json& element : pinned) {
        const auto path = element.find("path");
        if (path == element.end() || !path->is_string()) {
            continue;
        }
        const QString relative = QString::fromStdString(path->get<std::string>());
        // The first entry for a path wins, with its place and date.
        if (!isConfinedPath(relative) ||
            std::any_of(pins.begin(), pins.end(),
                        [&](const Pin& earlier) { return earlier.path == relative; })) {
            continue;
        }
        const auto date = element.find("pinned_at");
        pins.append(
            {relative,
             (date == element.end() ? std::nullopt : parsedDate(*date)).value_or(distantPast())});
    }
    return pins;
}

} // namespace quillmar::pin_json
