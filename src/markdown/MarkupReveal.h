#pragma once

#include "markdown/MDToken.h"
#include "platform/core/Range.h"
#include "platform/core/SplitText.h"

#include <QList>
#include <QStringView>
#include <optional>

namespace quillmar {

// Where a caret brings a token's markup back as plain text.
//
// The reveal range of a token is the stretch in which the location of a
// selection shows the token's hidden markup (or its source instead of its
// widget); none when the token hides nothing, so that no caret changes its
// look. All offsets are UTF-16 units of the whole text.

// The reveal range of a token. lineStart is the token's start; lineLength is,
// for heading and checkbox tokens, the units from the token start to the first
// line terminator, and for other tokens the token's length clamped to the text;
// textLength is the length of the whole text.
std::optional<Range> completeRange(const MDToken& token, std::int64_t lineStart,
                                   std::int64_t lineLength, std::int64_t textLength);

// The reveal range of a token of text, with the line length each kind needs.
std::optional<Range> revealRange(const MDToken& token, const SplitText& text);

// Whether a token with that reveal range is revealed: revealAll is false and
// the location of at least one selection lies inside the range. A selection
// that starts before the range and covers it does not reveal it.
bool isRevealed(const std::optional<Range>& reveal, const QList<Range>& selections, bool revealAll);

} // namespace quillmar
