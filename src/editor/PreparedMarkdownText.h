#pragma once

#include "markdown/MarkdownOutline.h"
#include "platform/core/Dispatch.h"
#include "platform/text/TextAttributes.h"

#include <QString>
#include <memory>
#include <optional>

namespace quillmar {

class QMTextStorage;

// The text storage and block outline of a long note, built off the main thread
// while the note loads so that showing it builds neither. The note editor
// adopts both when they still fit the text and the base attributes it is about
// to use, and builds its own otherwise.
//
// Made once on a background thread; from the hand-over on, only the main
// thread uses it (the storage already belongs to the main thread).
class PreparedMarkdownText {
public:
    // Notes shorter than this are built on the main thread as usual.
    static constexpr qsizetype minimumPreparedLength = 1'000'000;
    // Longer notes get a storage but no outline, so that the background load
    // of a huge note stays bounded.
    static constexpr qsizetype maximumOutlinedLength = 4'000'000;
    // The outline's smallest piece when parsed in parallel.
    static constexpr qsizetype outlinePieceLength = 262'144;

    PreparedMarkdownText(std::shared_ptr<QMTextStorage> storage,
                         std::optional<MarkdownOutline> outline, Attributes attributes);

    // The whole text with the base attributes over its full range.
    const std::shared_ptr<QMTextStorage>& storage() const { return storage_; }
    // The block outline; none for texts longer than maximumOutlinedLength.
    const std::optional<MarkdownOutline>& outline() const { return outline_; }
    // The base attributes the storage was built with.
    const Attributes& attributes() const { return attributes_; }

    // Builds the storage on the calling thread while the outline is parsed on
    // the background pool, and returns once both are done. None for texts
    // shorter than minimumPreparedLength, and none when cancellation is
    // raised before the work is done (the caller then has no use for it).
    // Called on a background thread; needs a QCoreApplication.
    static std::shared_ptr<PreparedMarkdownText>
    prepare(const QString& text, const Attributes& attributes,
            const dispatch::CancellationFlag& cancellation = {});

    // Whether a base attribute dictionary agrees with the one the storage was
    // built with on font, foreground colour and paragraph style. A value of
    // the wrong type counts as absent; other names are not compared.
    bool attributesMatch(const Attributes& other) const;

private:
    std::shared_ptr<QMTextStorage> storage_;
    std::optional<MarkdownOutline> outline_;
    Attributes attributes_;
};

} // namespace quillmar
