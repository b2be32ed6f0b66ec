#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// What an application event is about; stored and sent by its raw value.
enum class CREventCategory { interaction, driver, metrics };

inline QString rawValue(CREventCategory category) {
    switch (category) {
    case CREventCategory::interaction:
        return QStringLiteral("interaction");
    case CREventCategory::driver:
        return QStringLiteral("driver");
    case CREventCategory::metrics:
        return QStringLiteral("metrics");
    }
    return {};
}

// The category whose raw value is exactly raw; none for any other text.
inline std::optional<CREventCategory> CREventCategoryFromRawValue(QStringView raw) {
    for (const CREventCategory category :
         {CREventCategory::interaction, CREventCategory::driver, CREventCategory::metrics}) {
        if (raw == rawValue(category)) {
            return category;
        }
    }
    return std::nullopt;
}

} // namespace quillmar
