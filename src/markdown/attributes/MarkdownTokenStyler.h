#pragma once

#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "markdown/MessageAttachment.h"
#include "markdown/attributes/FontConversion.h"
#include "markdown/attributes/MarkdownAttributeSets.h"
#include "platform/core/Range.h"
#include "storage/Settings.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace quillmar {

class StyledMarkdownView;
class TextStorage;

// Styles one token at a time on a target storage for the attribute pass:
// fonts, colours, paragraph styles and links per token kind, markup hidden
// unless a selection starts in the token, and the inline widgets collected in
// the list it was given. Tokens that style from what is already there (bold,
// italic, strikethrough, code spans, sub- and superscript) must come after the
// tokens that enclose them. Lives for one pass.
class MarkdownTokenStyler {
public:
    struct Options {
        QFont baseFont;
        // Only the location of a selection reveals a token.
        QList<Range> selections;
        bool revealAll = false;
        // Where fold toggles may stand: the blocks whose line starts in none
        // of the collapsed ranges (sorted, without overlaps).
        QList<MDHeaderBlock> headerBlocks;
        QList<Range> collapsed;
    };

    MarkdownTokenStyler(TextStorage& target, StyledMarkdownView& view,
                        const MarkdownAttributeSets& sets, Options options,
                        QList<MessageAttachmentPointer>& attachments);

    void style(const MDToken& token);

private:
    void styleHeading(const MDToken& token);
    void styleLink(const MDToken& token);
    void styleFileLink(const MDToken& token);
    void styleImage(const MDToken& token);
    void styleAutoLink(const MDToken& token);
    void styleScript(const MDToken& token);
    void styleTable(const MDToken& token);
    void styleEmphasis(const MDToken& token, FontConversion::Style style, std::int64_t marker);
    void styleStrikeThrough(const MDToken& token);
    void styleSeparator(const MDToken& token);
    void styleCodeInline(const MDToken& token);
    void styleCodeBlock(const MDToken& token);
    void styleCheckbox(const MDToken& token);

    // Whether the token's markup shows as text: all markup is revealed, or a
    // selection starts within revealLength units from start.
    bool showsMarkup(std::int64_t start, std::int64_t revealLength) const;
    // Replaces, or adds to, the attributes over the part of range inside the text.
    void set(const Attributes& attributes, Range range);
    void add(const Attributes& attributes, Range range);
    // Puts length units at location in the hidden-markup set.
    void hide(std::int64_t location, std::int64_t length);
    MessageAttachmentPointer appendAttachment(MessageAttachmentType type, const MDToken& token);
    // The six attributes of a clickable link to value.
    Attributes linkAttributes(const QVariant& value) const;
    QFont fontAt(std::int64_t index);
    std::optional<QColor> colorAt(std::int64_t index);
    // { font, colour when known, the default paragraph style }.
    Attributes fontColorStyle(const QFont& font, const std::optional<QColor>& color) const;
    QFont headingFont(qsizetype level);
    // The header block whose line starts at location and that is not folded
    // away, the last one given for a location.
    const MDHeaderBlock* headerAt(std::int64_t location);
    double mediaHeight(const MDToken& token);
    Range clamped(Range range) const;

    TextStorage& target_;
    StyledMarkdownView& view_;
    const MarkdownAttributeSets& sets_;
    Options options_;
    QList<MessageAttachmentPointer>& attachments_;
    std::int64_t length_ = 0;
    FontConversionCache fonts_;
    QHash<qsizetype, QFont> headingFonts_;
    // Built at the first heading, so restyling a stretch without headings
    // does not index every heading of the note.
    std::optional<QHash<std::int64_t, qsizetype>> headerIndex_;
    std::optional<Settings::InterfaceFontOption> fontOption_;
};

} // namespace quillmar
