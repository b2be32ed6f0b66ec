/*
 * Turns one markdown token into attribute changes on the target storage and, for some kinds, an
 * inline widget. A typical method styles the token's range, asks whether a selection reveals its
 * markup, and if not hides the markers and may append an attachment. Emphasis, strikethrough, code
 * spans and scripts read the font already at their position, which is why enclosing tokens must be
 * styled first. Writes go through set, add and hide, which clip to the text's length, so callers
 * may pass ranges that run past its end. Heading fonts and the index of header blocks are built on
 * first use and kept for the pass.
 */
#include "markdown/attributes/MarkdownTokenStyler.h"

#include "markdown/MDFileLinkResolver.h"
#include "markdown/MDMediaOptions.h"
#include "markdown/MarkupReveal.h"
#include "markdown/NativeSyntaxHighlighter.h"
#include "markdown/attributes/SortedRanges.h"
#include "markdown/attributes/StyledMarkdownView.h"
#include "markdown/attributes/ThemeCodeColors.h"
#include "platform/core/LineRanges.h"
#include "platform/text/TextStorage.h"
#include "storage/StringHelper.h"
#include "theme/InterfaceFonts.h"

#include <QFontMetricsF>
#include <QUrl>
#include <algorithm>

namespace quillmar {

namespace {

// Headings grow by 2 points per level above 6: a level-1 heading is 10 points
// larger than the body, a level-6 heading as large.
constexpr double headingGrowth = 12;
constexpr double headingGrowthPerLevel = 2;
// Sub- and superscript: three quarters of the size, raised by 35 % of it or
// lowered by 20 %.
constexpr double scriptScale = 0.75;
constexpr double superscriptOffset = 0.35;
constexpr double subscriptOffset = -0.2;
// Room kept above a media line and above a table's first line.
constexpr double mediaLinePadding = 8;
constexpr double tableSpacingBefore = 20;
// The gap between a check box and the item's text, in units of the body size.
constexpr double checkboxGap = 1.5;

const QColor clearColor(Qt::transparent);

// The URL of a link destination as written; none when it does not parse.
std::optional<QUrl> parsedUrl(QStringView text) {
    // Strict mode keeps Qt from repairing a malformed destination, so such text gets no link
    // attributes.
    QUrl url(text.toString(), QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// A missing parameter reads as an empty view, so callers can take its size as 0 without checking
// the count first.
QStringView param(const MDToken& token, qsizetype index) {
    return index < token.params().size() ? token.params().view(index) : QStringView();
}

} // namespace

// The target, view, sets and attachment list are held by reference and must outlive the styler.
// The length is read once, which holds because styling changes attributes and not characters.
MarkdownTokenStyler::MarkdownTokenStyler(TextStorage& target, StyledMarkdownView& view,
                                         const MarkdownAttributeSets& sets, Options options,
                                         QList<MessageAttachmentPointer>& attachments)
    : target_(target)
    , view_(view)
    , sets_(sets)
    , options_(std::move(options))
    , attachments_(attachments)
    , length_(target.length()) {}

void MarkdownTokenStyler::style(const MDToken& token) {
    switch (token.kind()) {
    case MDTokenKind::h:
        styleHeading(token);
        break;
    case MDTokenKind::link:
        styleLink(token);
        break;
    case MDTokenKind::file:
        styleFileLink(token);
        break;
    case MDTokenKind::image:
        styleImage(token);
        break;
    case MDTokenKind::autoLink:
        styleAutoLink(token);
        break;
    case MDTokenKind::referenceDefinition:
    case MDTokenKind::footnote:
    case MDTokenKind::html:
    case MDTokenKind::blockquote:
    case MDTokenKind::list:
        // This replaces the font and colour over the whole range, so bold text or a code span
        // inside a list or quote has to be styled after it.
        add(sets_.secondary, token.range());
        break;
    case MDTokenKind::subscriptText:
    case MDTokenKind::superscriptText:
        styleScript(token);
        break;
    case MDTokenKind::table:
        styleTable(token);
        break;
    case MDTokenKind::boldItalic:
        // The last argument is the marker's length on each side: 3 here, 2 for bold, 1 for italic.
        styleEmphasis(token, FontConversion::Style::boldItalic, 3);
        break;
    case MDTokenKind::bold:
        styleEmphasis(token, FontConversion::Style::bold, 2);
        break;
    case MDTokenKind::italic:
        styleEmphasis(token, FontConversion::Style::italic, 1);
        break;
    case MDTokenKind::strikeThrough:
        styleStrikeThrough(token);
        break;
    case MDTokenKind::separator:
        styleSeparator(token);
        break;
    case MDTokenKind::codeInline:
        styleCodeInline(token);
        break;
    case MDTokenKind::codeBlock:
        styleCodeBlock(token);
        break;
    case MDTokenKind::checkbox:
        styleCheckbox(token);
        break;
    }
}

// The # run is hidden and the space after it takes no room, so the title
// starts at the line's edge; the line gets the heading font and, when its
// block can fold, a fold toggle.
void MarkdownTokenStyler::styleHeading(const MDToken& token) {
    const std::int64_t start = token.range().location;
    // The level is the length of the first parameter, so "##" gives 2.
    const qsizetype level = param(token, 0).size();
    const QFont font = headingFont(level);
    const std::int64_t lineLength = StringHelper::lineEndLength(target_.characters(), start);
    set(fontColorStyle(font, sets_.textColor), Range(start, lineLength));

    // One unit more than the line, so a selection starting right at its end still reveals the
    // markup. A line of 5 units at 10 in a text of 20 gives 6, which takes in location 15; the
    // minimum keeps the stretch inside the text.
    const std::int64_t revealLength =
        std::min(lineLength + 1, std::max<std::int64_t>(0, length_ - start));
    // Returning here also leaves out the fold toggle, so a heading with its markup in view has
    // none.
    if (showsMarkup(start, revealLength)) {
        return;
    }
    // A line made up of nothing but its # run keeps it visible; hiding it would leave the line
    // looking empty.
    if (level < lineLength) {
        const std::int64_t hidden =
            std::min(token.range().length, std::max<std::int64_t>(0, length_ - start));
        hide(start, hidden);
        const std::int64_t after = start + hidden;
        if (after < start + lineLength) {
            // The negative kerning takes back the advance of the one character after the run,
            // measured in the heading font because that is what the line was just given. In "##
            // Title" units 0 and 1 are hidden, unit 2 is pulled in, and the title starts at the
            // edge.
            const double width =
                QFontMetricsF(font).horizontalAdvance(QString(target_.characters()[after]));
            add(Attributes{{AttributeName::ForegroundColor, clearColor},
                           {AttributeName::Kern, -width}},
                Range(after, 1));
        }
    }
    // Only a block with a body can fold. The toggle's attachment covers the header's line instead
    // of the token's range, so it is built here and not by appendAttachment.
    const MDHeaderBlock* header = headerAt(start);
    if (header == nullptr || header->bodyRange.length <= 0) {
        return;
    }
    const Range line = clamped(header->lineRange);
    if (line.length >= 1) {
        attachments_.append(std::make_shared<MessageAttachment>(line, MessageAttachmentType::header,
                                                                token, *header));
    }
}

void MarkdownTokenStyler::styleLink(const MDToken& token) {
    if (token.params().size() < 2) {
        return;
    }
    const Range range = token.range();
    if (const auto url = parsedUrl(param(token, 1))) {
        set(linkAttributes(*url), range);
    }
    // Hiding depends on the destination being present, not on its parsing: a destination that is
    // no valid URL still disappears from view.
    if (!param(token, 1).isEmpty() && !showsMarkup(range.location, range.length)) {
        // For "[docs](u.md)" at 0 the range has 12 units and the text 4: the first hide takes unit
        // 0, the second starts at 5 and takes 12 - 4 - 1 = 7 units, "](u.md)".
        const std::int64_t textLength = param(token, 0).size();
        hide(range.location, 1);
        hide(range.location + textLength + 1, range.length - textLength - 1);
    }
}

void MarkdownTokenStyler::styleFileLink(const MDToken& token) {
    const Range range = token.range();
    const Range content = token.contentRange();
    if (const QUrl url = MDFileLinkResolver::link(param(token, 0).toString()); url.isValid()) {
        add(linkAttributes(url), content);
    }
    // Asks for at least 4 units beyond the content, two for each side. Content of 4 in a range of
    // 8 passes, as 8 > 7; in a range of 7 the markers stay visible.
    if (range.length > content.length + 3 && !showsMarkup(range.location, range.length)) {
        hide(range.location, 2);
        hide(content.end(), 2);
    }
}

// The image's source gives way to a media widget on a line tall enough for it.
void MarkdownTokenStyler::styleImage(const MDToken& token) {
    const Range range = token.range();
    if (showsMarkup(range.location, range.length)) {
        return;
    }
    appendAttachment(MessageAttachmentType::media, token);
    add(sets_.hiddenMarkup.with(AttributeName::HiddenLine, true), range);
    // The hidden-markup set brings the default paragraph style with it, so the taller line has to
    // be added after it. The maximum keeps a larger default line height.
    ParagraphStyle style = sets_.defaultStyle;
    style.minimumLineHeight =
        std::max(mediaHeight(token) + mediaLinePadding, style.minimumLineHeight);
    add(Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(style)}}, range);
}

// A height the view reports for this location wins; otherwise it is worked out from the token's
// media options, and a token without any gets one body font size.
double MarkdownTokenStyler::mediaHeight(const MDToken& token) {
    const std::int64_t start = token.range().location;
    if (const auto live = view_.liveMediaHeights().constFind(start);
        live != view_.liveMediaHeights().cend()) {
        return *live;
    }
    const auto media = MDMediaOptions::fromToken(token);
    if (!media) {
        return options_.baseFont.pointSizeF();
    }
    // Insets and padding count on both sides: bounds of 600 with an inset of 20 and padding of 5
    // leave 600 - 40 - 10 = 550. A view narrower than its margins gives 0, not a negative width.
    const double maxWidth =
        std::max(0.0, view_.boundsWidth() - 2 * view_.textContainerInsetWidth() -
                          2 * view_.lineFragmentPadding().value_or(0));
    return media
        ->displaySize(options_.baseFont.pointSizeF(), maxWidth, maxWidth <= 0,
                      view_.mediaCacheKey(media->urlString))
        .height();
}

void MarkdownTokenStyler::styleAutoLink(const MDToken& token) {
    if (token.params().size() < 2) {
        return;
    }
    const Range range = token.range();
    if (const auto url = parsedUrl(param(token, 1))) {
        set(linkAttributes(*url), range);
    }
    // Only the angle form has a bracket on each side to hide, and the length check makes sure
    // something remains between them.
    if (token.params().size() >= 3 && param(token, 2) == u"angle" && range.length > 2 &&
        !showsMarkup(range.location, range.length)) {
        hide(range.location, 1);
        hide(range.end() - 1, 1);
    }
}

void MarkdownTokenStyler::styleScript(const MDToken& token) {
    const Range range = token.range();
    const Range content = token.contentRange();
    // Taken from the text as styled so far, so a script inside a heading or bold text scales that
    // font and not the base font.
    QFont font = fontAt(content.location);
    const double pointSize = font.pointSizeF();
    // Qt needs a point size above zero, and pointSizeF returns -1 for a font set in pixels, so the
    // size never goes below 1.
    font.setPointSizeF(std::max(1.0, scriptScale * pointSize));
    // The offset is measured on the size before scaling: at 16 points the script is 12 points,
    // raised by 5.6 or lowered by 3.2.
    const double offset =
        pointSize *
        (token.kind() == MDTokenKind::superscriptText ? superscriptOffset : subscriptOffset);
    set(fontColorStyle(font, colorAt(content.location)).with(AttributeName::BaselineOffset, offset),
        content);
    // The third and fourth parameters hold the opening and closing markers; without both, the
    // markers stay visible.
    if (token.params().size() >= 4 && !showsMarkup(range.location, range.length)) {
        const std::int64_t closing = param(token, 3).size();
        hide(range.location, param(token, 2).size());
        hide(range.end() - closing, closing);
    }
}

// A table shows as a widget over its invisible text; in an editable view its
// first line keeps room above for the widget's controls.
void MarkdownTokenStyler::styleTable(const MDToken& token) {
    const Range range = token.range();
    if (showsMarkup(range.location, range.length)) {
        return;
    }
    appendAttachment(MessageAttachmentType::table, token);
    // The base font keeps the source's width and height in the layout, unlike the hidden-markup
    // font.
    add(sets_.invisibleBase, range);
    if (view_.isEditable()) {
        // Added after the invisible set, which carries a paragraph style of its own and would undo
        // the spacing. The maximum keeps a larger default spacing.
        ParagraphStyle style = sets_.defaultStyle;
        style.paragraphSpacingBefore = std::max(tableSpacingBefore, style.paragraphSpacingBefore);
        // An empty range at the token's start yields the line around it; the intersection then
        // keeps the change inside the table.
        const Range firstLine = lineRange(target_.characters(), Range(range.location, 0));
        add(Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(style)}},
            range.intersection(firstLine));
    }
}

void MarkdownTokenStyler::styleEmphasis(const MDToken& token, FontConversion::Style style,
                                        std::int64_t marker) {
    const Range range = token.range();
    // Font and colour come from the token's first unit and cover the whole range, so emphasis in a
    // heading starts from the heading's font and colour.
    const QFont font = convertedFont(fontAt(range.location), style, fonts_);
    set(fontColorStyle(font, colorAt(range.location)), range);
    // Needs both markers and at least one unit between them: bold asks for 5 units, as in "**a**".
    // The markers are hidden after the set call, which would otherwise bring them back.
    if (range.length >= 2 * marker + 1 && !showsMarkup(range.location, range.length)) {
        hide(range.location, marker);
        hide(range.end() - marker, marker);
    }
}

void MarkdownTokenStyler::styleStrikeThrough(const MDToken& token) {
    const Range range = token.range();
    set(fontColorStyle(fontAt(range.location), colorAt(range.location))
            .with(AttributeName::StrikethroughStyle, 1),
        range);
    // The marker's length is the distance to the content: in "~~a~~" it is 2, and 4 < 5 lets both
    // ends hide; in "~a~" it is 1.
    const std::int64_t marker = token.contentRange().location - range.location;
    if (2 * marker < range.length && !showsMarkup(range.location, range.length)) {
        hide(range.location, marker);
        hide(range.end() - marker, marker);
    }
}

void MarkdownTokenStyler::styleSeparator(const MDToken& token) {
    const Range range = token.range();
    if (showsMarkup(range.location, range.length)) {
        return;
    }
    appendAttachment(MessageAttachmentType::separator, token);
    add(sets_.hiddenMarkup, range);
}

void MarkdownTokenStyler::styleCodeInline(const MDToken& token) {
    const Range range = token.range();
    const QFont font = convertedFont(fontAt(range.location), FontConversion::Style::mono, fonts_);
    set(fontColorStyle(font, sets_.codeString), range);
    // The second parameter holds the backtick run, so "``a``" hides 2 units at each end; without
    // it a single backtick is assumed.
    const std::int64_t marker = token.params().size() >= 2 ? param(token, 1).size() : 1;
    if (2 * marker < range.length && !showsMarkup(range.location, range.length)) {
        hide(range.location, marker);
        hide(range.end() - marker, marker);
    }
}

// Code blocks are coloured by language and always get their widget; only
// their fences hide and come back.
void MarkdownTokenStyler::styleCodeBlock(const MDToken& token) {
    const Range range = token.range();
    set(sets_.codeBlock, range);
    const QStringView code = param(token, 0);
    const QStringView info = param(token, 1);
    if (!info.isEmpty()) {
        // Spans are relative to the code, so each is shifted by where the content starts in the
        // text.
        const std::int64_t contentStart = token.contentRange().location;
        const auto spans =
            NativeSyntaxHighlighter::highlightCodeBlock(code.toString(), info, ThemeCodeColors());
        for (const CodeColorSpan& span : spans) {
            const Range run = span.range.shifted(contentStart);
            // Spans in the ordinary code colour are skipped because the block already has it. One
            // that ends past the text is dropped whole, not clipped.
            if (span.color != sets_.codeText && run.end() <= length_) {
                add(Attributes{{AttributeName::ForegroundColor, span.color}}, run);
            }
        }
    }
    // A block of nothing but white space stops here, with its fences in view and no widget.
    if (code.trimmed().isEmpty()) {
        return;
    }
    static const QString backticks = QStringLiteral("```");
    // With fewer than three parameters both fences count as three backticks; with three or four
    // the closing fence is taken to be as long as the opening one. A fourth parameter replaces the
    // info string when measuring the rest of the opening line.
    const qsizetype params = token.params().size();
    const std::int64_t opening = params < 3 ? backticks.size() : param(token, 2).size();
    const std::int64_t infoText = params >= 4 ? param(token, 3).size() : info.size();
    const std::int64_t closing =
        params < 3 ? backticks.size() : (params >= 5 ? param(token, 4).size() : opening);

    appendAttachment(MessageAttachmentType::codeBlock, token);
    if (showsMarkup(range.location, range.length)) {
        return;
    }
    // For "```cpp" this hides 3 + 3 = 6 units.
    hide(range.location, opening + infoText);
    // A block not yet closed has no closing fence, so hiding its last units would swallow code.
    if (token.completed() && closing <= range.length) {
        hide(range.end() - closing, closing);
    }
}

// The marker "- [ ]" becomes a clickable check box: its text is hidden and
// linked to the attachment, and the space after it widens into the gap before
// the item's text.
void MarkdownTokenStyler::styleCheckbox(const MDToken& token) {
    const Range range = token.range();
    const bool checked = param(token, 0).toString().toLower().contains(u'x');
    set(checked ? sets_.secondary : sets_.plain,
        Range(range.location, StringHelper::lineEndLength(target_.characters(), range.location)));
    // Without parameters the whole range counts as the marker, and the minimum keeps a longer one
    // inside the token.
    const std::int64_t marker = std::min<std::int64_t>(
        token.params().isEmpty() ? range.length : param(token, 0).size(), range.length);
    if (showsMarkup(range.location, marker)) {
        return;
    }
    // The link's value is the same attachment object that goes into the list, so the link leads to
    // the widget itself. Its accent colour is left out so that the range keeps the colour of the
    // line.
    const MessageAttachmentPointer attachment =
        appendAttachment(MessageAttachmentType::checkbox, token);
    add(linkAttributes(QVariant::fromValue(attachment)).without(AttributeName::ForegroundColor),
        range);
    // Comes after the link, whose base font would otherwise give the marker its width back.
    hide(range.location, marker);
    // The last unit of the range carries the gap: with a 14-point body font it is 1.5 * 14 = 21
    // points.
    add(Attributes{{AttributeName::Kern, checkboxGap * options_.baseFont.pointSizeF()}},
        Range(range.end() - 1, 1));
}

bool MarkdownTokenStyler::showsMarkup(std::int64_t start, std::int64_t revealLength) const {
    return options_.revealAll || isRevealed(Range(start, revealLength), options_.selections, false);
}

void MarkdownTokenStyler::set(const Attributes& attributes, Range range) {
    if (const Range inside = clamped(range); !inside.isEmpty()) {
        target_.setAttributes(attributes, inside);
    }
}

void MarkdownTokenStyler::add(const Attributes& attributes, Range range) {
    if (const Range inside = clamped(range); !inside.isEmpty()) {
        target_.addAttributes(attributes, inside);
    }
}

// Adding instead of setting keeps a link and cursor already on these units, which the check box
// marker relies on to stay clickable.
void MarkdownTokenStyler::hide(std::int64_t location, std::int64_t length) {
    add(sets_.hiddenMarkup, Range(location, length));
}

MessageAttachmentPointer MarkdownTokenStyler::appendAttachment(MessageAttachmentType type,
                                                               const MDToken& token) {
    auto attachment = std::make_shared<MessageAttachment>(token.range(), type, token);
    attachments_.append(attachment);
    return attachment;
}

Attributes MarkdownTokenStyler::linkAttributes(const QVariant& value) const {
    // The base font replaces what was there, so a link in a heading has the body's size. The clear
    // underline colour keeps an underline out of sight.
    return Attributes{{AttributeName::Font, options_.baseFont},
                      {AttributeName::Link, value},
                      {AttributeName::ForegroundColor, sets_.accentColor},
                      {AttributeName::Cursor, static_cast<int>(Qt::PointingHandCursor)},
                      {AttributeName::UnderlineColor, clearColor},
                      {AttributeName::ParagraphStyle, QVariant::fromValue(sets_.defaultStyle)}};
}

// Reads the target as it stands now, so the answer depends on the tokens styled before; outside
// the text, or where no font is set, the base font stands in.
QFont MarkdownTokenStyler::fontAt(std::int64_t index) {
    if (index >= 0 && index < length_) {
        if (const auto value = target_.attribute(AttributeName::Font, index);
            value && value->canConvert<QFont>()) {
            return value->value<QFont>();
        }
    }
    return options_.baseFont;
}

// Unlike fontAt this has no fallback: without a colour, fontColorStyle leaves the attribute out.
std::optional<QColor> MarkdownTokenStyler::colorAt(std::int64_t index) {
    if (index >= 0 && index < length_) {
        if (const auto value = target_.attribute(AttributeName::ForegroundColor, index);
            value && value->canConvert<QColor>()) {
            return value->value<QColor>();
        }
    }
    return std::nullopt;
}

Attributes MarkdownTokenStyler::fontColorStyle(const QFont& font,
                                               const std::optional<QColor>& color) const {
    Attributes::Map values{
        {AttributeName::Font, font},
        {AttributeName::ParagraphStyle, QVariant::fromValue(sets_.defaultStyle)}};
    if (color) {
        values.insert(AttributeName::ForegroundColor, *color);
    }
    return Attributes(std::move(values));
}

QFont MarkdownTokenStyler::headingFont(qsizetype level) {
    if (const auto cached = headingFonts_.constFind(level); cached != headingFonts_.cend()) {
        return *cached;
    }
    // The setting is read at the first heading and kept, so all headings of a pass share one font
    // choice.
    if (!fontOption_) {
        fontOption_ = Settings::interfaceFontOption();
    }
    // With a 14-point base, level 1 gives 14 + 10 = 24 and level 3 gives 20; from level 6 on the
    // maximum stops the growth at 0, so a deeper level is never smaller than the body.
    const double size = options_.baseFont.pointSizeF() +
                        std::max(0.0, headingGrowth - headingGrowthPerLevel * double(level));
    const QFont font = interfaceFont(*fontOption_, size, QFont::Normal);
    headingFonts_.insert(level, font);
    return font;
}

const MDHeaderBlock* MarkdownTokenStyler::headerAt(std::int64_t location) {
    if (!headerIndex_) {
        // Blocks whose line lies in a folded body are left out, so they get no toggle. The index
        // stores positions, and the pointer returned leads into the styler's own list of blocks,
        // so it is valid only as long as the styler.
        headerIndex_.emplace();
        for (qsizetype position = 0; position < options_.headerBlocks.size(); ++position) {
            const std::int64_t line = options_.headerBlocks[position].lineRange.location;
            if (!anyRangeContains(options_.collapsed, line)) {
                headerIndex_->insert(line, position);
            }
        }
    }
    const auto found = headerIndex_->constFind(location);
    return found == headerIndex_->cend() ? nullptr : &options_.headerBlocks[*found];
}

Range MarkdownTokenStyler::clamped(Range range) const {
    return clampedRange(range, length_);
}

} // namespace quillmar
