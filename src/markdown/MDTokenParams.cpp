/*
 * Stores the strings of one token as small slots and turns them back into views when read. A slot
 * is tagged by its length: two reserved values mark a stored string or a fixed word, and a lower
 * one is a slice of the storage's text. Copies share storage with each other and with the source
 * their slices are cut from, so stored values and tables are written through ownStorage(), while
 * the slots belong to each object. Detaching replaces the shared text by a compact one and
 * rewrites the slice offsets to match.
 */
#include "markdown/MDTokenParams.h"

#include <limits>

namespace quillmar {

namespace {

using namespace Qt::StringLiterals;

// The array follows the order of Word, whose value indexes it: Word::tag is 4 and picks the fifth
// string. The strings are static, so the views stay valid after the params are gone.
QStringView wordText(MDTokenParams::Word word) {
    static const std::array<QString, 9> words{
        u"reference"_s,   u"definition"_s, u"angle"_s, u"bare"_s, u"tag"_s,
        u"declaration"_s, u"comment"_s,    u"sub"_s,   u"sup"_s,
    };
    return words[static_cast<std::size_t>(word)];
}

// The two highest quint32 values are tags, so the largest number accepted is 0xFFFFFFFD. A slice
// of length 0xFFFFFFFE would be read back as a word.
bool fitsSlot(qsizetype value) {
    return value >= 0 && value < qsizetype(std::numeric_limits<quint32>::max() - 1);
}

} // namespace

MDTokenParams::Source::Source(const QString& text)
    : storage_(new MDTokenStorage{{}, text, {}, {}}) {}

MDTokenParams::MDTokenParams(std::initializer_list<QString> values) {
    for (const QString& value : values) {
        append(value);
    }
}

MDTokenParams::MDTokenParams(const QStringList& values) {
    for (const QString& value : values) {
        append(value);
    }
}

const QString& MDTokenParams::text() const {
    static const QString none;
    return storage_ ? storage_->text : none;
}

QStringView MDTokenParams::view(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size_);
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    switch (slot.length) {
    case storedLength:
        return storage_->values.at(slot.offset);
    case wordLength:
        return wordText(static_cast<Word>(slot.offset));
    default:
        return QStringView(storage_->text).mid(slot.offset, slot.length);
    }
}

QStringList MDTokenParams::toList() const {
    QStringList values;
    values.reserve(size_);
    for (qsizetype index = 0; index < size_; ++index) {
        values.append(at(index));
    }
    return values;
}

// The copy has its own slots but at first the same storage. detach() replaces that pointer and
// does not write through it, so this object stays as it was.
MDTokenParams MDTokenParams::detached() const {
    MDTokenParams copy = *this;
    detach(1, [&](qsizetype) -> MDTokenParams& { return copy; });
    return copy;
}

// Sums the slice lengths to allocate the new string once, then moves the characters over while
// rewriting offsets, and last hands out the finished string. Slices "ab" and "cde" end up at
// offsets 0 and 2 of "abcde".
void MDTokenParams::detach(qsizetype count, const std::function<MDTokenParams&(qsizetype)>& at) {
    qsizetype length = 0;
    for (qsizetype position = 0; position < count; ++position) {
        const MDTokenParams& each = at(position);
        for (qsizetype index = 0; index < each.size_; ++index) {
            const Slot& slot = each.slots_[static_cast<std::size_t>(index)];
            length += slot.length < wordLength ? qsizetype(slot.length) : 0;
        }
    }
    QString characters;
    characters.reserve(length);
    // Params with nothing of their own share one storage; the others keep
    // theirs, with a table still to be split split now (it would keep the
    // whole text alive).
    const QExplicitlySharedDataPointer<MDTokenStorage> shared(new MDTokenStorage);
    QList<MDTokenStorage*> owned;
    for (qsizetype position = 0; position < count; ++position) {
        MDTokenParams& each = at(position);
        // Without storage there can be no slices, stored values or table, at most words, which
        // need no text.
        if (!each.storage_) {
            continue;
        }
        for (qsizetype index = 0; index < each.size_; ++index) {
            Slot& slot = each.slots_[static_cast<std::size_t>(index)];
            if (slot.length < wordLength) {
                const qsizetype offset = characters.size();
                characters += QStringView(each.storage_->text).mid(slot.offset, slot.length);
                slot.offset = quint32(offset);
            }
        }
        const MDTokenStorage& old = *each.storage_;
        if (old.values.isEmpty() && !old.table) {
            each.storage_ = shared;
        } else {
            auto table =
                old.table ? std::make_shared<const MDTokenTable>(old.table->rows()) : nullptr;
            each.storage_ = new MDTokenStorage{{}, {}, old.values, std::move(table)};
            owned.append(each.storage_.data());
        }
    }
    // The text is set only now because characters was still growing in the loop, and an earlier
    // copy would lack the later slices. The params hold the storages in owned, so the raw pointers
    // are still valid.
    shared->text = characters;
    for (MDTokenStorage* storage : owned) {
        storage->text = characters;
    }
}

// The source must have been made from a text. The first slice adopts its storage; if a stored
// value came first, the storage has an empty text and the slice is copied instead, so slices
// should be appended before stored values.
void MDTokenParams::appendSlice(const Source& source, qsizetype start, qsizetype length) {
    Q_ASSERT(size_ < capacity);
    if (!storage_) {
        storage_ = source.storage_;
    }
    const QString& sourceText = source.storage_->text;
    // Once ownStorage() has copied the storage the pointers differ, but the copied QString still
    // shares its characters. Comparing data pointer and size therefore recognizes the same text
    // without reading it.
    const bool sameText =
        storage_ == source.storage_ || (storage_->text.constData() == sourceText.constData() &&
                                        storage_->text.size() == sourceText.size());
    // A slice that does not fit a compact slot (a text of gigabytes) is
    // stored as a copy, like a slice of another text.
    if (!sameText || !fitsSlot(start) || !fitsSlot(length)) {
        append(sourceText.mid(start, length));
        return;
    }
    slots_[size_++] = Slot{quint32(start), quint32(length)};
}

void MDTokenParams::append(Word word) {
    Q_ASSERT(size_ < capacity);
    slots_[size_++] = Slot{quint32(word), wordLength};
}

void MDTokenParams::append(const QString& value) {
    Q_ASSERT(size_ < capacity);
    MDTokenStorage& storage = ownStorage();
    slots_[size_++] = Slot{quint32(storage.values.size()), storedLength};
    storage.values.append(value);
}

const QList<MDTableRow>& MDTokenParams::table() const {
    static const QList<MDTableRow> none;
    return storage_ && storage_->table ? storage_->table->rows() : none;
}

// Clearing a table that is not there does nothing, so a token without one gets no storage for it.
void MDTokenParams::setTable(std::shared_ptr<const MDTokenTable> table) {
    if (table || (storage_ && storage_->table)) {
        ownStorage().table = std::move(table);
    }
}

void MDTokenParams::shiftTable(qsizetype delta) {
    if (storage_ && storage_->table) {
        auto moved = storage_->table->shifted(delta);
        ownStorage().table = std::move(moved);
    }
}

// A living Source counts as an owner too, so the first stored value added to params cut from it
// copies the storage and leaves the other params of that text untouched.
MDTokenStorage& MDTokenParams::ownStorage() {
    if (!storage_) {
        storage_ = new MDTokenStorage;
    } else if (storage_->ref.loadRelaxed() != 1) {
        storage_ = new MDTokenStorage{{}, storage_->text, storage_->values, storage_->table};
    }
    return *storage_;
}

// Compares characters, not slots, so a slice equals a stored value that reads the same. Tables are
// not compared.
bool operator==(const MDTokenParams& left, const MDTokenParams& right) {
    if (left.size_ != right.size_) {
        return false;
    }
    for (qsizetype index = 0; index < left.size_; ++index) {
        if (left.view(index) != right.view(index)) {
            return false;
        }
    }
    return true;
}

} // namespace quillmar
