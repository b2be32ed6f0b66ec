#include "markdown/MDTokenParams.h"

#include <limits>

namespace quillmar {

namespace {

using namespace Qt::StringLiterals;

QStringView wordText(MDTokenParams::Word word) {
    static const std::array<QString, 9> words{
        u"reference"_s,   u"definition"_s, u"angle"_s, u"bare"_s, u"tag"_s,
        u"declaration"_s, u"comment"_s,    u"sub"_s,   u"sup"_s,
    };
    return words[static_cast<std::size_t>(word)];
}

} // namespace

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

QStringView MDTokenParams::view(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size_);
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    switch (slot.length) {
    case storedLength:
        return stored_.at(slot.offset);
    case wordLength:
        return wordText(static_cast<Word>(slot.offset));
    default:
        return QStringView(text_).mid(base_ + slot.offset, slot.length);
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

MDTokenParams MDTokenParams::detached() const {
    MDTokenParams copy = *this;
    QString characters;
    for (qsizetype index = 0; index < size_; ++index) {
        if (slots_[static_cast<std::size_t>(index)].length < wordLength) {
            characters += view(index);
        }
    }
    qsizetype offset = 0;
    for (qsizetype index = 0; index < size_; ++index) {
        Slot& slot = copy.slots_[static_cast<std::size_t>(index)];
        if (slot.length < wordLength) {
            slot.offset = static_cast<qint32>(offset);
            offset += slot.length;
        }
    }
    copy.text_ = characters;
    copy.base_ = 0;
    return copy;
}

void MDTokenParams::appendSlice(const QString& text, qsizetype start, qsizetype length) {
    Q_ASSERT(size_ < capacity);
    if (text_.isNull()) {
        text_ = text;
        base_ = start;
    }
    const qsizetype offset = start - base_;
    const bool sameText = text_.isSharedWith(text) || text_.constData() == text.constData();
    // A slice that does not fit a compact slot (a token of gigabytes) is
    // stored as a copy, like a slice of another string.
    if (!sameText || offset < std::numeric_limits<qint32>::min() ||
        offset > std::numeric_limits<qint32>::max() || length >= wordLength) {
        append(text.mid(start, length));
        return;
    }
    slots_[size_++] = Slot{static_cast<qint32>(offset), static_cast<quint32>(length)};
}

void MDTokenParams::append(Word word) {
    Q_ASSERT(size_ < capacity);
    slots_[size_++] = Slot{static_cast<qint32>(word), wordLength};
}

void MDTokenParams::append(const QString& value) {
    Q_ASSERT(size_ < capacity);
    slots_[size_++] = Slot{static_cast<qint32>(stored_.size()), storedLength};
    stored_.append(value);
}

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
