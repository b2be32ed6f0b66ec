#include "kanban/KanbanCardDragPayload.h"

#include "platform/core/StrictUtf8.h"
#include "secret/StrictBase64.h"
#include "storage/ItemNames.h"

#include <QStringList>
#include <algorithm>
#include <charconv>

namespace quillmar {

namespace {

constexpr QChar lineFeed = u'\n';

// The shortest text that reads back as the same number, whole numbers with
// ".0" so that a height never looks like an integer field.
QString heightText(double height) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, height);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    const bool wholeNumber =
        !text.isEmpty() &&
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() || c == u'-'; });
    if (wholeNumber) {
        text += QStringLiteral(".0");
    }
    return text;
}

std::optional<double> heightFrom(const QString& text) {
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (latin.isEmpty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> bodyFrom(const QString& base64) {
    const auto bytes = StrictBase64::decode(base64);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeStrictUtf8(*bytes, InitialByteOrderMark::keep);
}

} // namespace

QString KanbanCardDragPayload::pasteboardString() const {
    QStringList lines = {boardPath, containerID, cardID};
    if (cardHeight) {
        lines.append(heightText(*cardHeight));
    } else if (colorName || cardBody) {
        lines.append(QString());
    }
    if (colorName) {
        lines.append(QString(kanbancolor::rawValue(*colorName)));
    } else if (cardBody) {
        lines.append(QString());
    }
    if (cardBody) {
        lines.append(StrictBase64::encode(cardBody->toUtf8()));
    }
    return lines.join(lineFeed);
}

std::optional<KanbanCardDragPayload>
KanbanCardDragPayload::fromPasteboardString(const QString& text) {
    const QStringList lines = text.split(lineFeed);
    if (lines.size() < 3 || lines.size() > 6) {
        return std::nullopt;
    }
    KanbanCardDragPayload payload{lines[0], lines[1], lines[2], {}, {}, {}};
    if (lines.size() >= 4) {
        payload.cardHeight = heightFrom(lines[3]);
    }
    if (lines.size() >= 5) {
        payload.colorName = kanbancolor::fromRawValue(lines[4]);
    }
    if (lines.size() == 6) {
        payload.cardBody = bodyFrom(lines[5]);
    }
    return payload;
}

bool KanbanCardDragPayload::isFromBoard(const QUrl& packageURL) const {
    return boardPath == standardizedPath(packageURL);
}

} // namespace quillmar
