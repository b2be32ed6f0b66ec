#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <initializer_list>

namespace quillmar {

// The extracted strings of a token, read by position. Almost every value is a
// stretch of the tokenized text, so a value is kept as a slice of that text
// (shared, never copied) and only materialized when read; the fixed words
// ("reference", "angle", "tag", ...) are shared constants, and the rare value
// that is neither (a reference's URL) is stored as a string. A token holds at
// most five values; keeping them compact keeps a token small.
class MDTokenParams {
public:
    static constexpr qsizetype capacity = 5;

    // The fixed words a tokenizer puts into params.
    enum class Word : quint8 {
        reference,
        definition,
        angle,
        bare,
        tag,
        declaration,
        comment,
        sub,
        sup,
    };

    MDTokenParams() = default;
    MDTokenParams(std::initializer_list<QString> values);
    explicit MDTokenParams(const QStringList& values);

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    // The value at index, which must be below size().
    QString at(qsizetype index) const { return view(index).toString(); }
    QString operator[](qsizetype index) const { return at(index); }
    // The value without a copy; valid while these params live.
    QStringView view(qsizetype index) const;
    QStringList toList() const;

    // A copy whose slices come from one new string of just their characters,
    // so that it keeps no larger text alive.
    MDTokenParams detached() const;

    // Builders used by the tokenizer. All slices of one params object should
    // come from the same string (another string is stored as a copy).
    void appendSlice(const QString& text, qsizetype start, qsizetype length);
    void append(Word word);
    void append(const QString& value);

    friend bool operator==(const MDTokenParams& left, const MDTokenParams& right);

private:
    // A slice of text_ at base_ + offset, or (by length) a stored string or a
    // word, with offset its index.
    struct Slot {
        qint32 offset = 0;
        quint32 length = 0;
    };
    static constexpr quint32 storedLength = 0xFFFFFFFF;
    static constexpr quint32 wordLength = 0xFFFFFFFE;

    QString text_;
    QStringList stored_;
    qsizetype base_ = 0;
    std::array<Slot, capacity> slots_{};
    quint8 size_ = 0;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDTokenParams, Q_RELOCATABLE_TYPE);
