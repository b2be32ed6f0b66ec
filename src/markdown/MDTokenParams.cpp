#include "markdown/MDTokenParams.h"

#include <QtGlobal>

namespace quillmar {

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

QString MDTokenParams::at(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size_);
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    return slot.start < 0 ? stored_.at(-1 - slot.start) : text_.mid(slot.start, slot.length);
}

QStringView MDTokenParams::view(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size_);
    const Slot& slot = slots_[static_cast<std::size_t>(index)];
    return slot.start < 0 ? QStringView(stored_.at(-1 - slot.start))
                          : QStringView(text_).mid(slot.start, slot.length);
}

QStringList MDTokenParams::toList() const {
    QStringList values;
    values.reserve(size_);
    for (qsizetype index = 0; index < size_; ++index) {
        values.append(at(index));
    }
    return values;
}

void MDTokenParams::appendSlice(const QString& text, qsizetype start, qsizetype length) {
    Q_ASSERT(size_ < capacity);
    if (text_.isNull()) {
        text_ = text;
    }
    if (!text_.isSharedWith(text) && text_.constData() != text.constData()) {
        append(text.mid(start, length));
        return;
    }
    slots_[size_++] = Slot{start, length};
}

void MDTokenParams::append(const QString& value) {
    Q_ASSERT(size_ < capacity);
    slots_[size_++] = Slot{-1 - stored_.size(), 0};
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
