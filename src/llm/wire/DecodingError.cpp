#include "llm/wire/DecodingError.h"

#include <QCoreApplication>

namespace quillmar::wire {

QString decodingErrorKindName(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::TypeMismatch:
        return QStringLiteral("typeMismatch");
    case DecodingError::Kind::ValueNotFound:
        return QStringLiteral("valueNotFound");
    case DecodingError::Kind::KeyNotFound:
        return QStringLiteral("keyNotFound");
    case DecodingError::Kind::DataCorrupted:
        return QStringLiteral("dataCorrupted");
    case DecodingError::Kind::Custom:
        return QStringLiteral("custom");
    }
    return {};
}

QString DecodingError::localizedDescription() const {
    switch (kind) {
    case Kind::KeyNotFound:
    case Kind::ValueNotFound:
        //: Error text when a server answer or a saved file lacks a value it needs
        return QCoreApplication::translate("DecodingError",
                                           "The data couldn’t be read because it is missing.");
    case Kind::TypeMismatch:
    case Kind::DataCorrupted:
    // A record's own error names only its case, which is no text for a person.
    case Kind::Custom:
        break;
    }
    //: Error text when a server answer or a saved file holds a malformed value
    return QCoreApplication::translate(
        "DecodingError", "The data couldn’t be read because it isn’t in the correct format.");
}

namespace {

void appendDebugText(const DecodingError& error, int depth, QString& text) {
    const QString indent(depth * 2, QLatin1Char(' '));
    text += indent + decodingErrorKindName(error.kind);
    if (!error.typeName.isEmpty())
        text += QLatin1Char(' ') + error.typeName;
    if (!error.key.isEmpty())
        text += QStringLiteral(" key \"%1\"").arg(error.key);
    text += QStringLiteral(" at \"%1\": %2").arg(error.pathText(), error.debugDescription);
    for (const DecodingError& underlying : error.underlyingErrors) {
        text += QLatin1Char('\n');
        appendDebugText(underlying, depth + 1, text);
    }
}

} // namespace

QString DecodingError::debugText() const {
    QString text;
    appendDebugText(*this, 0, text);
    return text;
}

} // namespace quillmar::wire
