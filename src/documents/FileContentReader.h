#pragma once

#include "documents/LoadedFileContent.h"
#include "platform/core/Dispatch.h"
#include "platform/text/TextAttributes.h"

#include <QUrl>
#include <functional>

namespace quillmar {

// Reads an item the user opened and classifies what it holds. Runs on a
// background thread and touches no view and no file model: the caller copies
// what it needs of the model on the main thread first.
//
// The extension decides first, compared exactly ("Note.MD" is no note):
// - "llm": secret envelope, else a chat when the file reads as UTF-8, else a
//   failure;
// - "md": secret envelope, else the note's text (prepared in the background
//   when long), else "Unable to load this file." when it is not UTF-8;
// - "kanban": a secret "main.json" inside the package, else a board;
// - anything else: a placeholder of a file that is only in the cloud fails;
//   a file that cannot be read, or is not a regular file, goes to the
//   preview; one that changed while it was read fails with "The file changed
//   while it was loading. Try again."; UTF-8 without zero bytes is plain
//   text; the rest goes to the preview. A file whose first bytes already
//   tell that it is not text is not read further.
class FileContentReader {
public:
    struct Request {
        QUrl url;
        // The file's path in the file system's bytes (FileModel::nativePath()),
        // by which notes and chats are read: it also reaches a file whose name
        // is not valid UTF-8. Empty: the URL's path.
        QByteArray nativePath;
        // The file model's saved selections, handed back with a note.
        std::optional<QList<Range>> selectedRanges;
        // The base attributes a long note is prepared with.
        Attributes baseAttributes;
        // Raised when the load is superseded; the note preparation stops early.
        dispatch::CancellationFlag cancellation;
        // Runs on the reading thread between reading a file of another kind
        // and taking its modification date again; a test changes the file
        // there.
        std::function<void()> didReadOtherFile;
    };

    FileContentReader() = delete;

    static LoadedFileContent read(const Request& request);

    // The failure messages, translated.
    static QString unableToLoadMessage();
    static QString changedWhileLoadingMessage();
};

} // namespace quillmar
