#pragma once

#include "markdown/MarkdownOutline.h"

namespace quillmar::test {

// The cancellation check of an outline build that runs to its end.
inline const MarkdownOutline::CancellationCheck neverCancel = [] { return false; };

} // namespace quillmar::test
