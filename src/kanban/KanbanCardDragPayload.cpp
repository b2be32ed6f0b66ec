/*
 * Turns a dragged card into a few lines of text and back, so that a view can check the card's
 * origin before taking it. A line's position alone tells which field it is, so the writer fills
 * gaps with empty lines and the reader goes by index. A wrong line count refuses the whole text,
 * while a bad optional field is merely dropped.
 */
#include "kanban/KanbanCardDragPayload.h"

#include "kanban/KanbanDecimalText.h"
#include "platform/core/StrictUtf8.h"
#include "secret/StrictBase64.h"
#include "storage/ItemNames.h"

#include <QStringList>

namespace quillmar {

namespace {

constexpr QChar lineFeed = u'\n';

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
        lines.append(kanbanDecimalText(*cardHeight));
    } else if (colorName || cardBody) {
        // The empty line holds the height's place: a card with only a colour gives five lines, the
        // fourth empty and the fifth "systemRed", for example.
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
        payload.cardHeight = kanbanDecimalValue(lines[3]);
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
