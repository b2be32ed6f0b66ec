#pragma once

#include "kanban/KanbanCardSystemColor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <optional>

namespace quillmar {

// The three JSON documents of a board package. Every field is optional; null
// reads as missing, unknown keys are ignored.

// "main.json" of the package: the column order.
struct KanbanMainDocument {
    std::optional<QStringList> boardOrder;
};

// "main.json" of a column folder: its title and card order.
struct KanbanBoardDocument {
    std::optional<QString> name;
    std::optional<QStringList> cardOrder;
};

// One card file.
struct KanbanCardDocument {
    std::optional<QString> body;
    std::optional<KanbanCardSystemColor> colorName;
    // False when a field was present but did not decode (a colour of a newer
    // version, a value of the wrong type); the other field still did.
    bool fullyDecoded = true;
};

// UTF-8 text of one JSON object, pretty-printed with sorted keys; fields
// without a value are left out, never written as null.
QByteArray encodeKanbanDocument(const KanbanMainDocument& document);
QByteArray encodeKanbanDocument(const KanbanBoardDocument& document);
QByteArray encodeKanbanDocument(const KanbanCardDocument& document);

// Board and column documents decode whole: text that is not a JSON object or
// a field of the wrong type fails. A card's fields decode one by one, so its
// text survives a colour this version does not know; only text that is not a
// JSON object fails.
std::optional<KanbanMainDocument> decodeKanbanMainDocument(QByteArrayView bytes);
std::optional<KanbanBoardDocument> decodeKanbanBoardDocument(QByteArrayView bytes);
std::optional<KanbanCardDocument> decodeKanbanCardDocument(QByteArrayView bytes);

// A column document read field by field, for readers that take what they can
// (the content search): a field of the wrong type reads as missing and the
// other field still counts; only text that is not a JSON object fails.
std::optional<KanbanBoardDocument> decodeKanbanBoardDocumentFields(QByteArrayView bytes);

} // namespace quillmar
