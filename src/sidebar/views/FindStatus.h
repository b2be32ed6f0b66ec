#pragma once

#include <QString>
#include <optional>

namespace quillmar {

// The find bar's match counter: its text and whether it shows in red.
struct FindStatus {
    QString text;
    bool isError = false;

    // "Invalid" for a pattern that does not compile (red only when the field
    // has text and nothing matches), nothing for an empty field, "No results"
    // in red without matches, "2 of 3" with a current match, else the count.
    static FindStatus make(bool invalidExpression, qsizetype textLength, qsizetype count,
                           std::optional<qsizetype> currentIndex);

    friend bool operator==(const FindStatus&, const FindStatus&) = default;
};

// The width shared by the find field and its counter: a quarter of the
// content pane, rounded half away from zero, within 80 ... 250 points.
int findFieldAreaWidth(double contentWidth);

} // namespace quillmar
