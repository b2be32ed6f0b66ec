#pragma once

#include <QJsonObject>
#include <QString>

namespace quillmar {

// {"ok": false, "error": error}: every failed tool call.
inline QJsonObject toolFailure(const QString& error) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// The result with "ok": true added.
inline QJsonObject toolSuccess(QJsonObject result) {
    result.insert(QStringLiteral("ok"), true);
    return result;
}

// Whether a result's "ok" is the Boolean true.
inline bool isToolSuccess(const QJsonObject& result) {
    return result.value(QStringLiteral("ok")) == QJsonValue(true);
}

} // namespace quillmar
