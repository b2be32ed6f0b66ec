/*
 * Cleans a schema name one character at a time, then applies the fallback and the length limit,
 * and prints a notice if anything changed.
 */
#include "llm/chat/SchemaName.h"

#include <cstdio>

namespace quillmar {

namespace {

// The vendor accepts schema names of at most this many characters.
constexpr qsizetype maximumSchemaNameLength = 64;

// Compares ASCII ranges because QChar::isLetter would also accept letters such as "é". "My
// Réponse!" becomes "My_Rponse".
bool isAllowed(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'-';
}

} // namespace

QString sanitizedSchemaName(const QString& name) {
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        const QChar kept = c == QLatin1Char(' ') ? QLatin1Char('_') : c;
        if (isAllowed(kept))
            cleaned.append(kept);
    }
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("sample");
    // Only ASCII is left by now, so the cut cannot split a surrogate pair.
    cleaned.truncate(maximumSchemaNameLength);
    if (cleaned != name) {
        const QByteArray notice =
            QStringLiteral("The name was changed to %1 to satisfy the API requirements. See more: "
                           "https://platform.openai.com/docs/api-reference/chat/create\n")
                .arg(cleaned)
                .toUtf8();
        std::fputs(notice.constData(), stdout);
        std::fflush(stdout);
    }
    return cleaned;
}

} // namespace quillmar
