/*
 * Reads a file again and pairs its present text with the text on show, along with the difference
 * between the two.
 */
#include "documents/ChangedFileText.h"

#include "platform/core/FileReading.h"

namespace quillmar {

ChangedFileText ChangedFileText::read(const QByteArray& nativePath, QString shownText,
                                      bool asPlainText,
                                      const std::optional<HeightEstimate>& estimate) {
    ChangedFileText changed{std::move(shownText), std::nullopt, std::nullopt};
    auto read = readVersionedUtf8FileAt(nativePath);
    if (!read || (asPlainText && read->text.contains(QChar(u'\0')))) {
        // Version and change both stay empty when the file could not be read, or when plain text
        // was asked for and it contains a NUL character.
        return changed;
    }
    changed.version = std::move(read->version);
    // Computed in a statement of its own, because the next one moves read->text away.
    TextDifference difference = TextDifference::between(changed.shownText, read->text);
    changed.change.emplace(changed.shownText, std::move(read->text), std::move(difference),
                           estimate);
    return changed;
}

} // namespace quillmar
