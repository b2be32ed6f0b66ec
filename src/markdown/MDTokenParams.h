#pragma once

#include "markdown/MDTableCell.h"
#include "markdown/MDTokenTable.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <initializer_list>

namespace quillmar {

class MDToken;

// What the params of tokens share: the text their slices are cut from, and
// for one token its stored values and table rows.
struct MDTokenStorage : QSharedData {
    QString text;
    QStringList values;
    std::shared_ptr<const MDTokenTable> table;
};

// The extracted strings of a token, read by position. Almost every value is a
// stretch of the tokenized text, so a value is kept as a slice of that text
// (shared, never copied) and only materialized when read; the fixed words
// ("reference", "angle", "tag", ...) are shared constants, and the rare value
// that is neither (a reference's URL) is stored as a string. A token holds at
// most five values.
//
// A long note yields hundreds of thousands of tokens, so their size is what
// tokenizing it costs in memory: the text, the stored values and a table's
// rows sit behind one shared pointer, and a slice is two 32-bit numbers.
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

    // A text that values are sliced from, shared by every params object cut
    // from it.
    class Source {
    public:
        Source() = default;
        explicit Source(const QString& text);

    private:
        friend class MDTokenParams;
        QExplicitlySharedDataPointer<MDTokenStorage> storage_;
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
    // Makes count params (the one at(index) returns for each index) detached,
    // all of them sharing one new string.
    static void detach(qsizetype count, const std::function<MDTokenParams&(qsizetype)>& at);

    // Builders used by the tokenizer. Slices of another text than the one
    // this object already cuts from are stored as copies.
    void appendSlice(const Source& source, qsizetype start, qsizetype length);
    void append(Word word);
    void append(const QString& value);

    friend bool operator==(const MDTokenParams& left, const MDTokenParams& right);

private:
    friend class MDToken;

    // A slice of the storage's text at offset, or (by length) a stored value
    // or a word, with offset its index.
    struct Slot {
        quint32 offset = 0;
        quint32 length = 0;
    };
    static constexpr quint32 storedLength = 0xFFFFFFFF;
    static constexpr quint32 wordLength = 0xFFFFFFFE;

    const QString& text() const;
    // The rows of a table token, kept here so that a token needs no field of
    // its own for them.
    const QList<MDTableRow>& table() const;
    void setTable(std::shared_ptr<const MDTokenTable> table);
    void shiftTable(qsizetype delta);
    // The storage, copied first unless this object is its only owner.
    MDTokenStorage& ownStorage();

    QExplicitlySharedDataPointer<MDTokenStorage> storage_;
    std::array<Slot, capacity> slots_{};
    quint8 size_ = 0;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDTokenParams, Q_RELOCATABLE_TYPE);
