/*
 * Reads the category and message ids from a notification payload whose values may be text,
 * integers or doubles. Both functions switch on the type stored in the QVariant; an absent key
 * gives an invalid variant, which reaches the default branch and yields no value.
 */
#include "hub/HubNotificationPayload.h"

namespace quillmar::HubNotificationPayload {

std::optional<QString> categoryID(const QVariantMap& payload) {
    const QVariant value = payload.value(QStringLiteral("category_id"));
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint64> messageID(const QVariantMap& payload) {
    const QVariant value = payload.value(QStringLiteral("message_id"));
    bool ok = false;
    qint64 id = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        id = value.toLongLong(&ok);
        break;
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bounds lie just inside the qint64 range, and NaN fails both comparisons. A fraction
        // is cut toward zero, so 7.9 gives 7.
        ok = number >= -9.2e18 && number <= 9.2e18;
        id = static_cast<qint64>(number);
        break;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        // toLongLong() tolerates surrounding white space, so this comparison is what rejects " 42"
        // while "42" passes.
        const bool plain = !text.isEmpty() && text.trimmed() == text;
        id = text.toLongLong(&ok, 10);
        ok = ok && plain;
        break;
    }
    default:
        break;
    }
    return ok ? std::optional(id) : std::nullopt;
}

} // namespace quillmar::HubNotificationPayload
