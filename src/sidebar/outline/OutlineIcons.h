#pragma once

#include "sidebar/outline/OutlineRowContent.h"

#include <QImage>
#include <QString>

namespace quillmar {

// The row icon of the content, 18 × 14 points at devicePixelRatio, tinted
// when the content has a tint. An emoji icon is emojiIconImage().
QImage outlineIconImage(const OutlineRowContent& content, qreal devicePixelRatio);

// The emoji drawn centred in a 22 × 17 image, at the size that makes a glyph
// measuring m points at 64 points fill the image: 957.44 / m (14 when m is 0).
// The image keeps the emoji's own colours.
QImage emojiIconImage(const QString& emoji, qreal devicePixelRatio = 1.0);

} // namespace quillmar
