#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <initializer_list>

namespace quillmar {

// The extracted strings of a token, read by position. Almost every value is a
// stretch of the tokenized text, so a value is kept as a slice of that text
// (shared, never copied) and only materialized when read; the few values that
// are not slices (a reference's URL, the fixed words "reference", "angle",
// "tag", ...) are kept as strings. A token holds at most five values.
class MDTokenParams {
public:
    static constexpr qsizetype capacity = 5;

    MDTokenParams() = default;
    MDTokenParams(std::initializer_list<QString> values);
    explicit MDTokenParams(const QStringList& values);

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    // The value at index, which must be below size().
    QString at(qsizetype index) const;
    QString operator[](qsizetype index) const { return at(index); }
    // The value without a copy; valid while these params live.
    QStringView view(qsizetype index) const;
    QStringList toList() const;

    // Builders used by the tokenizer. A slice refers to a stretch of text; all
    // slices of one params object should come from the same string (another
    // string is stored as a copy).
    void appendSlice(const QString& text, qsizetype start, qsizetype length);
    void append(const QString& value);

    friend bool operator==(const MDTokenParams& left, const MDTokenParams& right);

private:
    // A slice of text_, or (start below 0) the stored string -1 - start.
    struct Slot {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    QString text_;
    QStringList stored_;
    std::array<Slot, capacity> slots_{};
    quint8 size_ = 0;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDTokenParams, Q_RELOCATABLE_TYPE);
