#pragma once

#include "platform/core/Range.h"
#include "platform/core/SplitText.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextRangeError.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillmar {

class LayoutManager;

// The base of every attributed text storage. Subclasses provide the five
// primitives (string, length, attributesAtIndex, replaceCharacters,
// setAttributes) and report each change with edited(); everything else is built
// on them. Changes are collected in nested beginEditing/endEditing batches and
// processed once, at the outermost endEditing or at once outside a batch:
// attributes are fixed (or, for lazy storages, marked for fixing), observers
// get didProcessEditing with the edited mask, range and change in length, and
// every attached layout manager invalidates what the edit touched.
//
// Indexes and ranges beyond the text are refused with a TextRangeError and
// change nothing. One thread at a time may use a storage; once a layout manager
// holds it, only the main thread. A storage filled on a worker thread is handed
// over with moveToThread() from that thread before the main thread takes it.
class TextStorage : public QObject {
    Q_OBJECT

public:
    enum EditAction { EditedAttributes = 1, EditedCharacters = 2 };
    Q_DECLARE_FLAGS(EditMask, EditAction)

    enum class EnumerationOption {
        Reverse = 1,
        // Report runs as stored instead of merging equal neighbours.
        LongestEffectiveRangeNotRequired = 2,
    };
    Q_DECLARE_FLAGS(EnumerationOptions, EnumerationOption)

    explicit TextStorage(QObject* parent = nullptr);
    ~TextStorage() override;

    // --- Primitives ---------------------------------------------------------
    // The whole text as one string. A storage that edits in place may first
    // have to gather its text, a move of everything behind the last edit, so
    // the keystroke path reads characters() instead.
    virtual const QString& string() const = 0;
    virtual std::int64_t length() const { return string().size(); }
    // The characters as they lie, without gathering them; valid until the
    // next change or the next string().
    virtual SplitText characters() const { return SplitText(string()); }
    // The attributes at the index and, when asked, the range over which they
    // hold (at least the index itself).
    virtual TextResult<Attributes> attributesAtIndex(std::int64_t index,
                                                     Range* effectiveRange = nullptr) = 0;
    // Replaces the characters; the new ones take the attributes of the first
    // replaced character, or of the one before an insertion point.
    virtual TextResult<> replaceCharacters(Range range, const QString& string) = 0;
    virtual TextResult<> setAttributes(const Attributes& attributes, Range range) = 0;

    // --- Derived API --------------------------------------------------------
    virtual TextResult<QVariant> attribute(const QString& name, std::int64_t index,
                                           Range* effectiveRange = nullptr);
    // The value at the index and the longest range inside rangeLimit over which
    // it holds, merging neighbouring runs with an equal value.
    TextResult<QVariant> attribute(const QString& name, std::int64_t index,
                                   Range* longestEffectiveRange, Range rangeLimit);
    TextResult<Attributes> attributes(std::int64_t index, Range* longestEffectiveRange,
                                      Range rangeLimit);

    virtual TextResult<> addAttribute(const QString& name, const QVariant& value, Range range);
    virtual TextResult<> addAttributes(const Attributes& attributes, Range range);
    virtual TextResult<> removeAttribute(const QString& name, Range range);
    TextResult<> replaceCharacters(Range range, const AttributedString& string);
    TextResult<> deleteCharacters(Range range) { return replaceCharacters(range, QString()); }
    void setAttributedString(const AttributedString& string);
    TextResult<AttributedString> attributedSubstring(Range range);

    // Calls block(value, range, stop) for the stretches of the range over which
    // the named attribute holds one value (an invalid QVariant where absent).
    using AttributeBlock = std::function<void(const QVariant& value, Range range, bool& stop)>;
    TextResult<> enumerateAttribute(const QString& name, Range range, EnumerationOptions options,
                                    const AttributeBlock& block);
    using AttributesBlock =
        std::function<void(const Attributes& attributes, Range range, bool& stop)>;
    TextResult<> enumerateAttributes(Range range, EnumerationOptions options,
                                     const AttributesBlock& block);

    // --- Editing batches ----------------------------------------------------
    virtual void beginEditing();
    virtual void endEditing();
    int editingDepth() const { return editingCount_; }
    // Records a change: range is where the change now lies, delta the change in
    // length. Outside a batch the edit is processed at once.
    void edited(EditMask mask, Range range, std::int64_t delta);
    // What the current batch changed; readable by didProcessEditing observers.
    EditMask editedMask() const { return editedMask_; }
    Range editedRange() const { return editedRange_; }
    std::int64_t changeInLength() const { return changeInLength_; }

    // --- Attribute fixing ---------------------------------------------------
    // Lazy storages only mark edited ranges and fix them when they are read.
    virtual bool fixesAttributesLazily() const { return false; }
    // Non-lazy storages fix the range at once; lazy ones record it.
    virtual void invalidateAttributes(Range range);
    virtual void ensureAttributesAreFixed(Range range);
    // Font, paragraph style and attachment fixing, in that order.
    virtual void fixAttributes(Range range);
    // Qt's layout falls back to other fonts by itself, so fonts need no repair.
    virtual void fixFontAttribute(Range range);
    // Gives every character of a paragraph the style of the paragraph's start.
    virtual void fixParagraphStyleAttribute(Range range);
    // Drops the attachment attribute from characters other than U+FFFC.
    virtual void fixAttachmentAttribute(Range range);

    // --- Layout managers ----------------------------------------------------
    // The managers that lay this storage out (they hold it through a shared
    // pointer and register themselves).
    const std::vector<LayoutManager*>& layoutManagers() const { return layoutManagers_; }

    // The range of the paragraphs that meet the range (separators included).
    Range paragraphRange(Range range) const;

signals:
    // Emitted once per processed batch, before the layout managers hear of it;
    // editedMask(), editedRange() and changeInLength() hold the batch's values.
    void didProcessEditing(quillmar::TextStorage::EditMask mask, quillmar::Range range,
                           std::int64_t delta);

protected:
    // Fixes or invalidates the edited range, notifies observers and layout
    // managers, then clears the batch.
    virtual void processEditing();

private:
    friend class LayoutManager;
    void addLayoutManager(LayoutManager* manager);
    void removeLayoutManager(LayoutManager* manager);

    std::vector<LayoutManager*> layoutManagers_;
    int editingCount_ = 0;
    bool processing_ = false;
    bool notifying_ = false;
    EditMask editedMask_;
    Range editedRange_;
    std::int64_t changeInLength_ = 0;
    // Edits made by observers while a batch is being reported.
    EditMask pendingMask_;
    Range pendingRange_;
    std::int64_t pendingDelta_ = 0;
};

// Whether the unit ends a paragraph: LF, CR, U+0085 or U+2029.
bool isParagraphSeparator(char16_t unit);

} // namespace quillmar

Q_DECLARE_OPERATORS_FOR_FLAGS(quillmar::TextStorage::EditMask)
Q_DECLARE_OPERATORS_FOR_FLAGS(quillmar::TextStorage::EnumerationOptions)
