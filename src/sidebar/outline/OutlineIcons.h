#pragma once

#include "sidebar/outline/OutlineRowContent.h"

#include <QImage>

namespace quillmar {

// The row icon of the content, 18 × 14 points at devicePixelRatio, tinted
// when the content has a tint: the shared item-type icon of its kind, the
// pin of the pinned section, or emojiIconImage() of its emoji. A kind whose
// image is missing draws an empty image.
QImage outlineIconImage(const OutlineRowContent& content, qreal devicePixelRatio);

} // namespace quillmar
