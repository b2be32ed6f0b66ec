#pragma once

#include "markdown/AttachmentList.h"
#include "platform/core/Range.h"
#include "platform/text/ParagraphStyle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace quillmar {

class TextStorage;

// What the markdown attribute pass needs of the text view it styles. The
// markdown text view implements it; the pass reads the view's text and
// geometry, and replaces its list of inline widgets. Main thread only.
class StyledMarkdownView {
public:
    virtual ~StyledMarkdownView() = default;

    // The storage that holds the view's text; none leaves the view unstyled.
    virtual TextStorage* textStorage() const = 0;
    // The style every styled stretch starts from; none leaves the view unstyled.
    virtual std::optional<ParagraphStyle> defaultParagraphStyle() const = 0;
    // A read-only view styled as a whole is styled off-screen first.
    virtual bool isEditable() const = 0;

    // The geometry media are fitted into: the view's width, the horizontal
    // inset of its text container and the container's line fragment padding
    // (none without a container).
    virtual double boundsWidth() const = 0;
    virtual double textContainerInsetWidth() const = 0;
    virtual std::optional<double> lineFragmentPadding() const = 0;

    // The pass replaces the inline widgets placed over the text once per
    // call: all of them after a whole pass (ranges none), else those that
    // overlap the restyled ranges, keeping the others as they are.
    virtual void replaceAttachments(const std::optional<QList<Range>>& ranges,
                                    QList<MessageAttachmentPointer> made) = 0;

    // The heights media widgets show right now, by their attachment's start.
    virtual const QHash<std::int64_t, double>& liveMediaHeights() const = 0;
    // The key under which the size of the media at urlString (as written in
    // the note) is cached: the URL resolved against the note's location.
    virtual QString mediaCacheKey(const QString& urlString) = 0;

    // The ranges of all carets and selections.
    virtual QList<Range> multiCursorSelectedRanges() const = 0;
};

} // namespace quillmar
