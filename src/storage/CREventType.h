#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// How an application event is classified; stored and sent by its raw value.
enum class CREventType { info, session };

inline QString rawValue(CREventType type) {
    switch (type) {
    case CREventType::info:
        return QStringLiteral("info");
    case CREventType::session:
        return QStringLiteral("session");
    }
    return {};
}

// The type whose raw value is exactly raw; none for any other text.
inline std::optional<CREventType> CREventTypeFromRawValue(QStringView raw) {
    for (const CREventType type : {CREventType::info, CREventType::session}) {
        if (raw == rawValue(type)) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace quillmar
