#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace quillmar {

// Finds a needle in ASCII text ignoring ASCII letter case (Horspool's
// algorithm with a skip table over the 128 ASCII units), so that the bulk of
// a note library, plain ASCII, is searched without folding it first. The
// needle must be ASCII; so must the text, unless it is searched folded.
class AsciiCaseInsensitiveMatcher {
public:
    explicit AsciiCaseInsensitiveMatcher(const QString& needle);

    // Whether every unit of text is ASCII.
    static bool isAscii(QStringView text);

    const QString& needle() const { return needle_; }
    // The first occurrence at or after from; -1 when there is none.
    qsizetype indexIn(QStringView text, qsizetype from) const;
    // The same in text that may hold non-ASCII units, each compared as the
    // ASCII unit it folds to ignoring case and diacritics when it is a
    // character of its own (AsciiFolding): "Café" holds "cafe". The caller
    // makes sure that no unit of text joins a neighbour or folds to more.
    qsizetype indexInFolded(QStringView text, qsizetype from) const;

private:
    template <typename Fold> qsizetype find(QStringView text, qsizetype from, Fold fold) const;

    QString needle_; // lower case
    std::array<qsizetype, 128> skip_{};
};

} // namespace quillmar
