#include "documents/ChangedFileText.h"

#include "platform/core/FileReading.h"

namespace quillmar {

ChangedFileText ChangedFileText::read(const QByteArray& nativePath, QString shownText,
                                      bool asPlainText,
                                      const std::optional<HeightEstimate>& estimate) {
    ChangedFileText changed{std::move(shownText), std::nullopt, std::nullopt};
    // The version is taken before the file is read: a change made while
    // reading shows as another version at the next check instead of going
    // unseen.
    const auto version = FileIdentity::ofNativePath(nativePath);
    auto text = readUtf8FileAt(nativePath);
    if (!text || (asPlainText && text->contains(QChar(u'\0')))) {
        return changed;
    }
    changed.version = version ? std::optional(version->withContent(text->toUtf8())) : std::nullopt;
    TextDifference difference = TextDifference::between(changed.shownText, *text);
    changed.change.emplace(changed.shownText, std::move(*text), std::move(difference), estimate);
    return changed;
}

} // namespace quillmar
