#pragma once

#include "platform/core/FileIdentity.h"
#include "platform/core/TextDifference.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillmar {

// A note's file read again after it changed on disk, and compared with the
// text the editor shows, so that the editor takes the change in where it
// differs (NoteTextView::showChangedText()). Made on any thread: reading and
// comparing a long note runs off the main thread, and only the change is
// applied on it.
struct ChangedFileText {
    // The text the file was compared with. The change applies only to an
    // editor that still shows it; let go of it before the editor edits its
    // text, which it then need not copy.
    QString shownText;
    // The file's text; none when it cannot be read, or when a file shown as
    // plain text holds a zero character (it is no text any more).
    std::optional<QString> text;
    // From shownText to text.
    TextDifference difference;
    // The version of the file, taken before the read, with the digest of
    // the text read; none when the file is gone.
    std::optional<FileIdentity> version;

    static ChangedFileText read(const QByteArray& nativePath, QString shownText, bool asPlainText);
};

} // namespace quillmar
