/*
 * Finds a tool request in a model's free-form reply. The parser picks candidate texts, with
 * firstJSONObject cutting a balanced object out of surrounding prose, and callFromCandidate
 * accepts the first that is a JSON object naming a known tool. Apart from that path,
 * integerArgument turns a loosely typed argument value into a 64-bit integer. Failures come back
 * as none, without a reason.
 */
#include "assistant/tools/NoteAssistantToolCall.h"

#include "assistant/tools/NoteAssistantToolDefinition.h"
#include "platform/core/StrictJson.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <cmath>

namespace quillmar {

namespace {

const QString closingTag = QStringLiteral("</quillmar_tool_call>");

// A candidate that is blank, malformed or names no known tool gives none instead of an error,
// which lets the caller go on to its next candidate.
std::optional<NoteAssistantToolCall> callFromCandidate(const QString& candidate) {
    const QString trimmed = candidate.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const auto parsed = parseQtJsonStrictly(trimmed.toUtf8());
    if (!parsed || !parsed->isObject()) {
        return std::nullopt;
    }
    const QJsonDocument& document = *parsed;
    const QJsonValue name = document.object().value(QStringLiteral("name"));
    if (!name.isString() || !isNoteAssistantToolName(name.toString())) {
        return std::nullopt;
    }
    return NoteAssistantToolCall{name.toString(),
                                 document.object().value(QStringLiteral("arguments")).toObject()};
}

} // namespace

std::optional<QString> firstJSONObject(const QString& text) {
    const qsizetype start = text.indexOf(u'{');
    if (start < 0) {
        return std::nullopt;
    }
    // The walk steps over whole user-perceived characters: a quote or brace
    // followed by a combining mark is one character and no delimiter.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(start);
    // The walk starts on the opening brace, so the first step raises depth to 1 and a return to 0
    // marks its partner. In `x {"a":"}"} y` the quoted brace is passed over and `{"a":"}"}` is
    // returned.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype position = start;
    while (position < text.size()) {
        qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            next = text.size();
        }
        const QStringView character = QStringView(text).sliced(position, next - position);
        if (inString) {
            // An escape covers just one character: in `"a\\"` the second backslash clears the
            // flag, so the quote after it ends the string.
            if (escaped) {
                escaped = false;
            } else if (character == u"\\") {
                escaped = true;
            } else if (character == u"\"") {
                inString = false;
            }
        } else if (character == u"\"") {
            inString = true;
        } else if (character == u"{") {
            ++depth;
        } else if (character == u"}") {
            if (--depth == 0) {
                return text.sliced(start, next - start);
            }
        }
        position = next;
    }
    return std::nullopt;
}

std::optional<NoteAssistantToolCall> parseNoteAssistantToolCall(const QString& reply) {
    const QString trimmed = reply.trimmed();
    QStringList candidates;
    // Once the tag is present only the text after it is considered; a bad envelope does not fall
    // back to an object elsewhere in the reply.
    const qsizetype opening = trimmed.indexOf(toolCallOpeningTag);
    if (opening >= 0) {
        QString body = trimmed.sliced(opening + toolCallOpeningTag.size());
        const qsizetype closing = body.indexOf(closingTag);
        if (closing >= 0) {
            body.truncate(closing);
        }
        // The whole body is tried first; the balanced object inside it serves when prose or a code
        // fence surrounds the JSON. With no such object the second candidate is empty and is
        // refused.
        candidates = {body, firstJSONObject(body).value_or(QString())};
    } else if (trimmed.startsWith(u'{') && trimmed.endsWith(u'}')) {
        candidates = {trimmed};
    } else if (const auto object = firstJSONObject(trimmed)) {
        candidates = {*object};
    }
    for (const QString& candidate : candidates) {
        if (auto call = callFromCandidate(candidate)) {
            return call;
        }
    }
    return std::nullopt;
}

std::optional<qint64> integerArgument(const QJsonValue& value) {
    if (value.isDouble()) {
        // Truncation goes toward zero: 3.7 gives 3 and -3.7 gives -3.
        const double number = std::trunc(value.toDouble());
        // 2^63 is the first value past the range; doubles hold it exactly.
        constexpr double limit = 9223372036854775808.0;
        // This check must precede the cast below, since converting an out-of-range double to an
        // integer is undefined. The bounds are uneven because -2^63 fits in qint64 while 2^63 does
        // not.
        if (!std::isfinite(number) || number >= limit || number < -limit) {
            return std::nullopt;
        }
        // A whole number parsed as an integer keeps digits a double would
        // round away; toInteger() gives the fallback for fractions.
        return value.toInteger(static_cast<qint64>(number));
    }
    if (value.isString()) {
        // The pattern has to cover the whole string, because toLongLong by itself would also
        // accept surrounding white space.
        static const QRegularExpression digits(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        const QString text = value.toString();
        if (!digits.match(text).hasMatch()) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Digits alone do not prove the value fits: "9223372036854775808" matches the pattern but
        // overflows, so it gives none.
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillmar
