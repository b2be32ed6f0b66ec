#pragma once

#include "platform/core/Range.h"
#include "platform/text/ParagraphIndex.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTextCharFormat>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTimer;

namespace quillmar {

class TextContainer;
class TextView;
class Typesetter;

// Lays out a text storage in text containers and answers geometry questions.
//
// Glyphs: there is one glyph per UTF-16 unit, so glyph and character indexes
// are the same. Second surrogate halves, the tails of grapheme clusters and
// hidden text are null glyphs: they take no room and sit where their cluster
// (or hidden run) sits.
//
// Layout is per paragraph and lazy: a paragraph is laid out when a query, the
// drawing of an area or an explicit ensureLayout... call needs it. Paragraphs
// not laid out yet have an estimated height, so the total height and the
// paragraph at any y are known at once for texts of millions of units. With
// non-contiguous layout off (the default), laying out a paragraph first lays
// out every paragraph before it.
//
// Coordinates are those of the first text container (y down from its top).
class LayoutManager : public QObject {
    Q_OBJECT

public:
    enum GlyphProperty { NullGlyph = 1, ControlCharacter = 2, NonBaseCharacter = 8 };
    Q_DECLARE_FLAGS(GlyphProperties, GlyphProperty)

    using LineFragmentBlock =
        std::function<void(const QRectF& rect, const QRectF& usedRect, TextContainer* container,
                           Range glyphRange, bool& stop)>;
    using RectBlock = std::function<void(const QRectF& rect, bool& stop)>;

    explicit LayoutManager(QObject* parent = nullptr);
    ~LayoutManager() override;

    // --- Storage and containers -------------------------------------------------
    TextStorage* textStorage() const { return storage_.get(); }
    const std::shared_ptr<TextStorage>& sharedTextStorage() const { return storage_; }
    void setTextStorage(std::shared_ptr<TextStorage> storage);
    // Moves every layout manager of the current storage to the new one.
    void replaceTextStorage(std::shared_ptr<TextStorage> storage);

    const std::vector<TextContainer*>& textContainers() const { return containers_; }
    void addTextContainer(TextContainer* container);
    void removeTextContainer(TextContainer* container);
    TextView* firstTextView() const;

    // --- Typesetter and settings ------------------------------------------------
    Typesetter* typesetter() const { return typesetter_.get(); }
    void setTypesetter(std::unique_ptr<Typesetter> typesetter);

    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    bool allowsNonContiguousLayout() const { return allowsNonContiguousLayout_; }
    void setAllowsNonContiguousLayout(bool allows) { allowsNonContiguousLayout_ = allows; }
    bool hasNonContiguousLayout() const { return allowsNonContiguousLayout_; }
    // Idle-time layout of the rest of the text, a few milliseconds per turn.
    bool backgroundLayoutEnabled() const { return backgroundLayoutEnabled_; }
    void setBackgroundLayoutEnabled(bool enabled);
    bool usesFontLeading() const { return usesFontLeading_; }
    void setUsesFontLeading(bool uses);
    bool usesDefaultHyphenation() const { return usesDefaultHyphenation_; }
    void setUsesDefaultHyphenation(bool uses) { usesDefaultHyphenation_ = uses; }
    bool showsInvisibleCharacters() const { return showsInvisibleCharacters_; }
    void setShowsInvisibleCharacters(bool shows) { showsInvisibleCharacters_ = shows; }
    bool showsControlCharacters() const { return showsControlCharacters_; }
    void setShowsControlCharacters(bool shows) { showsControlCharacters_ = shows; }
    // The font of text without a font attribute.
    QFont defaultFont() const { return defaultFont_; }
    void setDefaultFont(const QFont& font);

    // --- Glyphs -------------------------------------------------------------------
    std::int64_t numberOfGlyphs() const;
    Range glyphRangeForCharacterRange(Range characters,
                                      Range* actualCharacterRange = nullptr) const;
    Range characterRangeForGlyphRange(Range glyphs, Range* actualGlyphRange = nullptr) const;
    std::int64_t characterIndexForGlyphAtIndex(std::int64_t glyph) const { return glyph; }
    std::int64_t glyphIndexForCharacterAtIndex(std::int64_t character) const { return character; }
    GlyphProperties propertyForGlyphAtIndex(std::int64_t glyph);

    // --- Lazy layout ----------------------------------------------------------------
    std::int64_t firstUnlaidCharacterIndex();
    std::int64_t firstUnlaidGlyphIndex() { return firstUnlaidCharacterIndex(); }
    void ensureLayoutForCharacterRange(Range characters);
    void ensureLayoutForGlyphRange(Range glyphs) { ensureLayoutForCharacterRange(glyphs); }
    void ensureLayoutForBoundingRect(const QRectF& rect, TextContainer* container);
    void ensureLayoutForTextContainer(TextContainer* container);
    // Drops the layout of the paragraphs that meet the range; the actual range
    // covers those whole paragraphs.
    void invalidateLayoutForCharacterRange(Range characters, Range* actualCharacterRange = nullptr);
    // How many paragraphs have been laid out since the manager was made.
    std::int64_t paragraphLayoutCount() const { return paragraphLayoutCount_; }
    // How many units of text the manager has scanned for paragraph ends
    // since it was made: a whole text at each new storage, the paragraphs an
    // edit touched at each edit.
    std::int64_t scannedLength() const { return scannedLength_; }
    // The height paragraphs get until they are laid out; paragraphs scanned
    // ahead must be scanned with it.
    HeightEstimate heightEstimate() const;
    // The paragraphs of the text the next character edit inserts at
    // inserted (in the text after the edit), scanned ahead with
    // heightEstimate() on any thread, so that the edit scans only the
    // paragraphs that the inserted text shares with the text around it
    // instead of every one: the main thread's share of inserting millions of
    // lines. They must be those of the text inserted; an edit elsewhere or
    // of another length, or one made after the estimate changed, scans as
    // usual. The next character edit ends the expectation, and so does
    // forgetExpectedInsertion().
    void expectInsertion(Range inserted, ScannedParagraphs paragraphs);
    void forgetExpectedInsertion() { expectedInsertion_.reset(); }

    // --- Typesetter hosting ---------------------------------------------------------
    double defaultLineHeightForFont(const QFont& font) const;
    double defaultBaselineOffsetForFont(const QFont& font) const;
    void setTextContainer(TextContainer* container, Range glyphRange);
    void setLineFragmentRect(const QRectF& rect, Range glyphRange, const QRectF& usedRect);
    // The nominal position of the glyph run that starts at the index, relative
    // to its line fragment's origin (y is the baseline).
    void setLocation(const QPointF& location, std::int64_t glyphIndex);
    // Ties a fragment made by the standard typesetter to its shaped line.
    void setTextLine(std::int64_t glyphIndex, std::shared_ptr<QTextLayout> layout, int line,
                     std::int64_t layoutStart);
    // Attributes that link text is drawn in (colour, underline), over its own.
    const Attributes& linkTextAttributes() const { return linkTextAttributes_; }
    void setLinkTextAttributes(const Attributes& attributes);
    // The QTextLayout format for a run's attributes (cached per dictionary).
    QTextCharFormat characterFormat(const Attributes& attributes);

    // --- Geometry -------------------------------------------------------------------
    // The box of the glyphs in their line fragments; for an empty range, the
    // caret rectangle (zero width) at that place, also at the very end.
    QRectF boundingRectForGlyphRange(Range glyphs, TextContainer* container);
    QRectF lineFragmentRectForGlyphAtIndex(std::int64_t glyph,
                                           Range* effectiveGlyphRange = nullptr);
    QRectF lineFragmentUsedRectForGlyphAtIndex(std::int64_t glyph,
                                               Range* effectiveGlyphRange = nullptr);
    Range glyphRangeForBoundingRect(const QRectF& rect, TextContainer* container);
    // The glyph nearest the point and how far the point lies through it (0 to 1).
    std::int64_t glyphIndexForPoint(const QPointF& point, TextContainer* container,
                                    double* fractionOfDistanceThroughGlyph = nullptr);
    // The glyph's position relative to its line fragment's origin (y is the baseline).
    QPointF locationForGlyphAtIndex(std::int64_t glyph);
    void enumerateLineFragmentsForGlyphRange(Range glyphs, const LineFragmentBlock& block);
    // The rectangles a selection of glyphs covers, one per line fragment; a
    // line whose selection continues past its end reaches the fragment's edge.
    void enumerateEnclosingRectsForGlyphRange(Range glyphs, Range selectedGlyphs,
                                              TextContainer* container, const RectBlock& block);
    // The box of all text (its height includes the estimates and the extra fragment).
    QRectF usedRectForTextContainer(TextContainer* container);
    // The fragment after a final paragraph separator (or of an empty text);
    // empty when the text ends without one.
    QRectF extraLineFragmentRect();
    QRectF extraLineFragmentUsedRect();
    TextContainer* extraLineFragmentTextContainer();

    // --- Drawing ----------------------------------------------------------------------
    // Fills background colours and the selection highlight behind the glyphs,
    // through fillBackgroundRectArray; origin is the container's origin in the painter.
    virtual void drawBackgroundForGlyphRange(QPainter* painter, Range glyphs,
                                             const QPointF& origin);
    virtual void drawGlyphsForGlyphRange(QPainter* painter, Range glyphs, const QPointF& origin);
    // Rectangles are in painter coordinates.
    virtual void fillBackgroundRectArray(QPainter* painter, const QList<QRectF>& rects,
                                         Range characters, const QColor& color);
    // The ranges drawn with the selection background and its colour; the text
    // view sets them before drawing.
    const std::vector<Range>& selectedRangesForDrawing() const { return selectedRanges_; }
    QColor selectionBackgroundColor() const { return selectionColor_; }
    void setSelectionHighlight(std::vector<Range> ranges, const QColor& color);

signals:
    // The layout of the characters changed or was dropped; views repaint them.
    void layoutInvalidated(quillmar::Range characters);

private:
    friend class TextStorage;
    friend class TextContainer;

    void textStorageEdited(TextStorage::EditMask mask, Range range, std::int64_t delta,
                           Range invalidated);
    void textContainerChangedGeometry(TextContainer* container);
    void handOverTo(LayoutManager& successor);
    // An insertion whose paragraphs were scanned ahead (expectInsertion()).
    struct ExpectedInsertion {
        Range inserted;
        ScannedParagraphs paragraphs;
    };

    void rebuildIndex();
    void refreshEstimates();
    // Frees the paragraphs an edit removed; many are freed off the main
    // thread, once their layouts are released here.
    void letGo(ParagraphIndex removed);
    // The index's part of an edit that inserted text at inserted, with the
    // edit's region of old paragraphs, when it is the expected insertion;
    // false, and nothing changed, when the scan does not fit the edit.
    bool replaceWithScannedParagraphs(ExpectedInsertion expected, Range inserted,
                                      std::int64_t regionStart, std::int64_t regionOldEnd,
                                      std::int64_t delta);

    // Lays out the paragraph at the cursor when it is not laid out yet (and,
    // without non-contiguous layout, every paragraph before it).
    ParagraphLayout& layoutAt(ParagraphIndex::Cursor& cursor);
    void layOutParagraph(const ParagraphIndex::Cursor& cursor);
    void layOutUpTo(std::int64_t characterIndex);
    LineFragment* fragmentForLocalGlyph(ParagraphLayout& layout, std::int64_t localGlyph);
    LineFragment* currentFragment(std::int64_t glyphIndex);
    // One of a glyph's fragment rects (which: rect or usedRect) in container
    // coordinates; empty for a glyph out of range.
    QRectF fragmentRectForGlyph(std::int64_t glyph, Range* effectiveGlyphRange,
                                QRectF LineFragment::*which);
    // x of a glyph in its fragment, in container coordinates.
    double glyphX(const ParagraphLayout& layout, const LineFragment& fragment,
                  std::int64_t localGlyph) const;
    double fragmentEndX(const LineFragment& fragment) const;
    // A stretch of a line on screen, in container coordinates.
    struct Span {
        double left = 0;
        double right = 0;
        bool rightToLeft = false;
    };
    // The stretches the fragment's glyphs [start, end) (paragraph-relative)
    // cover, left to right and merged: one in left-to-right text, several
    // where directions mix. Never empty: a run without width is a
    // zero-width span where it sits.
    std::vector<Span> visualSpans(const ParagraphLayout& layout, const LineFragment& fragment,
                                  std::int64_t start, std::int64_t end) const;
    // Sorts spans and joins those that touch or overlap.
    static void mergeSpans(std::vector<Span>& spans);
    // The stretch the fragment's text covers, trailing spaces included.
    Span textExtent(const ParagraphLayout& layout, const LineFragment& fragment) const;
    void drawFragment(QPainter* painter, const ParagraphLayout& layout,
                      const LineFragment& fragment, std::int64_t paragraphStart,
                      double paragraphTop, const QPointF& origin);
    // Releases the oldest paragraph layouts beyond the cache's size, unless a
    // walk over layouts (which may call back into the manager) is under way.
    void trimLayoutCache();
    void backgroundLayoutStep();
    void scheduleBackgroundLayout();

    std::shared_ptr<TextStorage> storage_;
    std::vector<TextContainer*> containers_;
    std::unique_ptr<Typesetter> typesetter_;
    ParagraphIndex paragraphs_;
    std::optional<ExpectedInsertion> expectedInsertion_;
    QObject* delegate_ = nullptr;
    bool allowsNonContiguousLayout_ = false;
    bool backgroundLayoutEnabled_ = false;
    bool usesFontLeading_ = true;
    bool usesDefaultHyphenation_ = false;
    bool showsInvisibleCharacters_ = false;
    bool showsControlCharacters_ = false;
    QFont defaultFont_;
    double estimatedLineHeight_ = 16;
    double estimatedCharacterWidth_ = 7;
    QTimer* backgroundTimer_ = nullptr;
    std::int64_t paragraphLayoutCount_ = 0;
    std::int64_t scannedLength_ = 0;
    double maxUsedWidth_ = 0;

    // The paragraph being laid out: fragments arrive through the hosting calls.
    ParagraphLayout* building_ = nullptr;
    std::int64_t buildingStart_ = 0;
    double buildingTop_ = 0;

    // Paragraph layouts in the order they were made, for eviction.
    std::deque<std::weak_ptr<ParagraphLayout>> layoutCache_;
    int walkDepth_ = 0;
    QHash<const void*, std::pair<Attributes, QTextCharFormat>> formatCache_;
    std::vector<Range> selectedRanges_;
    QColor selectionColor_;
    Attributes linkTextAttributes_;
};

} // namespace quillmar

Q_DECLARE_OPERATORS_FOR_FLAGS(quillmar::LayoutManager::GlyphProperties)
