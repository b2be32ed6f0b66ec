#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QStringView>

namespace quillmar {

// A text that lies in two stretches, one after the other, as a gap buffer
// holds it on either side of its gap. A plain string is a head with an empty
// tail. Like a QStringView it owns nothing: it stays valid only while what it
// looks at stays as it is.
class SplitText {
public:
    SplitText() = default;
    SplitText(QStringView head, QStringView tail = {})
        : head_(head)
        , tail_(tail) {}
    SplitText(const QString& text)
        : head_(text) {}
    template <qsizetype Size>
    SplitText(const char16_t (&text)[Size])
        : head_(text) {}

    QStringView head() const { return head_; }
    QStringView tail() const { return tail_; }
    qsizetype size() const { return head_.size() + tail_.size(); }
    bool isEmpty() const { return size() == 0; }
    QChar operator[](qsizetype index) const {
        return index < head_.size() ? head_[index] : tail_[index - head_.size()];
    }
    // The units of the range, clamped to the text, as one string. A range
    // inside the head of a plain string shares nothing with it either: a
    // caller may keep the result while the text changes.
    QString copy(Range range) const;
    // Copies the units of range, which must lie in the text, to target;
    // returns the end of what it wrote.
    char16_t* copyTo(Range range, char16_t* target) const;

private:
    QStringView head_;
    QStringView tail_;
};

} // namespace quillmar
