/*
 * Turns stream events and the response records inside them into debugging text. Each description
 * overload fills a template with its fields; a created event calls the Response overload, which
 * calls the ModelResponseProperties one, so the text nests as the records do. Helpers choose the
 * form of a value: quotes for strings, a decimal point for whole numbers, nil for an empty
 * optional.
 */
#include "llm/schemas/EventDescriptions.h"

#include "llm/wire/Wire.h"

#include <QLocale>
#include <QStringList>

namespace quillmar::Components::Schemas {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A failed encoding becomes a fixed marker text, so one bad value doesn't cost the rest of the
// description.
template <class T> QString printed(const T& value) {
    const auto json = wire::encode(value);
    return json ? QString::fromUtf8(*json) : QStringLiteral("<unprintable>");
}

// The shortest text that reads back as the same number, with ".0" on whole
// numbers so a number never prints like an integer.
QString numberText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // The number 1 prints as "1" and becomes "1.0"; 0.7 already has its point and 1e+20 its
    // exponent, so both stay. Infinity and NaN are excluded because the suffix would turn them
    // into "inf.0" and "nan.0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QLatin1String(".0");
    return text;
}

QString metadataText(const Metadata& metadata) {
    if (metadata.additionalProperties.empty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (const auto& [key, value] : metadata.additionalProperties)
        entries << quoted(key) + QLatin1String(": ") + quoted(value);
    return QLatin1Char('[') + entries.join(QLatin1String(", ")) + QLatin1Char(']');
}

// The type of print is deduced from a function name such as quoted or numberText, so overloading
// those helpers would stop the calls from compiling. An absent user gives a bare nil, while a user
// named nil appears in quotes.
template <class T, class Print> QString optionalText(const std::optional<T>& value, Print print) {
    return value ? print(*value) : QStringLiteral("nil");
}

QString textIndexes(const QString& itemId, qint64 outputIndex, qint64 contentIndex) {
    return QStringLiteral("itemId: %1, outputIndex: %2, contentIndex: %3")
        .arg(quoted(itemId))
        .arg(outputIndex)
        .arg(contentIndex);
}

} // namespace

QString description(const ResponseTextDeltaEvent& event) {
    // A single arg call with two texts replaces both markers in one pass, so a delta that holds %1
    // is shown as it is.
    return QStringLiteral("ResponseTextDeltaEvent(%1, delta: %2)")
        .arg(textIndexes(event.itemId, event.outputIndex, event.contentIndex), quoted(event.delta));
}

QString description(const ResponseTextAnnotationDeltaEvent& event) {
    return QStringLiteral(
               "ResponseTextAnnotationDeltaEvent(%1, annotationIndex: %2, annotation: %3)")
        .arg(textIndexes(event.itemId, event.outputIndex, event.contentIndex))
        .arg(event.annotationIndex)
        .arg(printed(event.annotation));
}

QString description(const ResponseTextDoneEvent& event) {
    return QStringLiteral("ResponseTextDoneEvent(%1, text: %2)")
        .arg(textIndexes(event.itemId, event.outputIndex, event.contentIndex), quoted(event.text));
}

QString description(const ResponseCreatedEvent& event) {
    return QStringLiteral("ResponseCreatedEvent(type: response.created, response: %1)")
        .arg(description(event.response));
}

QString description(const Response& response) {
    return QStringLiteral("Response(modelResponse: %1, response: %2, value3: %3)")
        .arg(description(response.value1), printed(response.value2), printed(response.value3));
}

QString description(const ModelResponseProperties& properties) {
    return QStringLiteral(
               "ModelResponseProperties(metadata: %1, temperature: %2, topP: %3, user: %4)")
        .arg(optionalText(properties.metadata, metadataText),
             optionalText(properties.temperature, numberText),
             optionalText(properties.topP, numberText), optionalText(properties.user, quoted));
}

} // namespace quillmar::Components::Schemas
