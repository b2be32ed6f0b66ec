#pragma once

#include "editor/PreparedMarkdownText.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileTime.h"
#include "platform/core/Range.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace quillmar {

// What one background load of an item found, handed once to the main thread.
// Every modification date is the one SystemService reads, none when the file's
// attributes could not be read.

// A readable, non-secret ".llm" file. The chat record itself is opened on the
// main thread by the chat controller, since file models and the open-chat
// registry belong to it.
struct ChatFileContent {
    std::optional<FileTime> modifiedDate;
};
// A readable, non-secret ".md" file.
struct NoteFileContent {
    QString text;
    std::optional<QList<Range>> selectedRanges;
    std::optional<FileTime> modifiedDate;
    // The storage and outline built off the main thread for a long note.
    std::shared_ptr<PreparedMarkdownText> prepared;
    // The version of the file the text was read from, taken before the read.
    std::optional<FileIdentity> version;
};
// A file of another kind that is UTF-8 without zero bytes.
struct PlainTextFileContent {
    QString text;
    std::optional<FileTime> modifiedDate;
    // The version of the file the text was read from, taken before the read.
    std::optional<FileIdentity> version;
};
// A non-secret ".kanban" package; its controller reads the board.
struct KanbanFileContent {
    std::optional<FileTime> modifiedDate;
};
// An ".llm", ".md" or ".kanban" item holding a secret envelope.
struct SecretFileContent {
    std::optional<FileTime> modifiedDate;
};
// A file of another kind that cannot be read, is not UTF-8 or holds a zero
// byte: it goes to the preview.
struct GenericFileContent {
    std::optional<FileTime> modifiedDate;
};
// A failed read, with the translated message the failure view shows.
struct FailedFileContent {
    QString message;
};

using LoadedFileContent =
    std::variant<ChatFileContent, NoteFileContent, PlainTextFileContent, KanbanFileContent,
                 SecretFileContent, GenericFileContent, FailedFileContent>;

} // namespace quillmar
