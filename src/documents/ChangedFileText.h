#pragma once

#include "editor/TextChange.h"
#include "platform/core/FileIdentity.h"
#include "platform/text/ParagraphIndex.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillmar {

// A note's file read again after it changed on disk, and compared with the
// text the editor shows, so that the editor takes the change in where it
// differs (NoteTextView::showChangedText()). Made on any thread: reading,
// comparing and scanning the paragraphs of a long note runs off the main
// thread, and only the change is applied on it.
struct ChangedFileText {
    // The text the file was compared with. The change applies only to an
    // editor that still shows it; let go of it before the editor edits its
    // text, which it then need not copy.
    QString shownText;
    // From shownText to the file's text; none when the file cannot be read,
    // or when a file shown as plain text holds a zero character (it is no
    // text any more).
    std::optional<TextChange> change;
    // The version of the file, taken before the read, with the digest of
    // the text read; none when the file is gone.
    std::optional<FileIdentity> version;

    // With the editor's height estimate, the paragraphs of long replacements
    // are scanned too (TextChange).
    static ChangedFileText read(const QByteArray& nativePath, QString shownText, bool asPlainText,
                                const std::optional<HeightEstimate>& estimate = std::nullopt);
};

} // namespace quillmar
