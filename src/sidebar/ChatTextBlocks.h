#pragma once

#include "sidebar/NoteContentSearchTypes.h"

#include <QByteArrayView>
#include <vector>

namespace quillmar::NoteContentSearch {

// The searchable texts of a chat file's JSON: the non-empty contents of its
// user, system and assistant messages in file order; tool messages, tool
// results, reasoning and attachments are left out. Bytes that are not a chat
// record (an object whose "messages" is an array of objects) give none.
std::vector<TextBlock> chatTextBlocks(QByteArrayView json);

} // namespace quillmar::NoteContentSearch
