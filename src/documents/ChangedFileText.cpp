#include "documents/ChangedFileText.h"

#include "platform/core/FileReading.h"

namespace quillmar {

ChangedFileText ChangedFileText::read(const QByteArray& nativePath, QString shownText,
                                      bool asPlainText) {
    ChangedFileText changed{std::move(shownText), std::nullopt, {}, std::nullopt};
    auto read = readVersionedUtf8FileAt(nativePath);
    if (!read || (asPlainText && read->text.contains(QChar(u'\0')))) {
        return changed;
    }
    changed.difference = TextDifference::between(changed.shownText, read->text);
    changed.version = std::move(read->version);
    changed.text = std::move(read->text);
    return changed;
}

} // namespace quillmar
