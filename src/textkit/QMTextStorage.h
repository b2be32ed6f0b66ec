#pragma once

#include "platform/core/GapBuffer.h"
#include "platform/text/AttributeRunStore.h"
#include "platform/text/IndexSet.h"
#include "platform/text/TextStorage.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quillmar {

// The text storage of long notes: characters in a gap buffer, apart from a
// two-level store of attribute runs, so that texts of millions of units with
// many styled stretches fill, restyle, lay out and take keystrokes quickly.
// Its own reads go through characters(): string() gathers the whole text.
//
// Fonts, paragraph styles and attachments are fixed lazily: edited ranges are
// only marked, and a read fixes the paragraphs around what it reads (at most
// 4,096 units before and after). Attribute changes are collected in a snapshot
// of the runs they touch, so that a batch is reported once as one covering
// range, and not at all when it left everything as it was.
class QMTextStorage : public TextStorage {
    Q_OBJECT

public:
    // How far fixing reaches before and after a read.
    static constexpr std::int64_t FixingReach = 4096;

    explicit QMTextStorage(QObject* parent = nullptr);

    const QString& string() const override { return characters_.string(); }
    SplitText characters() const override { return characters_.parts(); }
    std::int64_t length() const override { return runs_.totalLength(); }
    TextResult<Attributes> attributesAtIndex(std::int64_t index,
                                             Range* effectiveRange = nullptr) override;
    // Font, paragraph style and attachment are read through attributesAtIndex
    // (and so fixed); other names answer the stored run without fixing.
    TextResult<QVariant> attribute(const QString& name, std::int64_t index,
                                   Range* effectiveRange = nullptr) override;
    using TextStorage::attribute;
    TextResult<> replaceCharacters(Range range, const QString& string) override;
    using TextStorage::replaceCharacters;
    TextResult<> setAttributes(const Attributes& attributes, Range range) override;
    TextResult<> addAttribute(const QString& name, const QVariant& value, Range range) override;
    TextResult<> addAttributes(const Attributes& attributes, Range range) override;
    TextResult<> removeAttribute(const QString& name, Range range) override;

    void beginEditing() override;
    void endEditing() override;

    bool fixesAttributesLazily() const override { return true; }
    void invalidateAttributes(Range range) override;
    void ensureAttributesAreFixed(Range range) override;

    // The number of runs over all chunks.
    std::size_t runCount() const { return runs_.runCount(); }
    // For diagnostics: the run store and the indexes still to be fixed.
    const AttributeRunStore& runStore() const { return runs_; }
    const IndexSet& unfixedIndexes() const { return unfixed_; }
    // Extends the snapshot of the runs as they were before the current batch.
    void recordAttributesInRange(Range range);
    // Reports the span where the runs differ from the snapshot, and closes it.
    void reportAttributeChanges();
    // Replaces the attributes of every run in the range by the transform's
    // result; the transform runs once per stretch sharing one dictionary.
    TextResult<> transformAttributes(Range range,
                                     const std::function<Attributes(const Attributes&)>& transform);

private:
    bool rangeIsValid(Range range) const;
    TextRangeError rangeError(Range range) const;
    // The whole composed character sequences (grapheme clusters) that cover the range.
    Range composedCharacterRange(Range range) const;
    std::int64_t composedCharacterStart(std::int64_t index) const;
    std::int64_t fixingStart(std::int64_t location) const;
    std::int64_t fixingEnd(std::int64_t end) const;

    GapBuffer characters_;
    AttributeRunStore runs_;
    IndexSet unfixed_;
    bool fixing_ = false;
    std::int64_t editingDepth_ = 0;
    std::vector<AttributeRun> original_;
    std::int64_t originalStart_ = 0;
    std::int64_t originalEnd_ = 0;
    bool hasOriginal_ = false;
};

} // namespace quillmar
