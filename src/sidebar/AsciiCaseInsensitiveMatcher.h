#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace quillmar {

// Finds a needle in ASCII text ignoring ASCII letter case (Horspool's
// algorithm with a skip table over the 128 ASCII units), so that the bulk of
// a note library, plain ASCII, is searched without folding it first. Both the
// needle and the text searched must be ASCII.
class AsciiCaseInsensitiveMatcher {
public:
    explicit AsciiCaseInsensitiveMatcher(const QString& needle);

    // Whether every unit of text is ASCII.
    static bool isAscii(QStringView text);

    const QString& needle() const { return needle_; }
    // The first occurrence at or after from; -1 when there is none.
    qsizetype indexIn(QStringView text, qsizetype from) const;

private:
    QString needle_; // lower case
    std::array<qsizetype, 128> skip_{};
};

} // namespace quillmar
