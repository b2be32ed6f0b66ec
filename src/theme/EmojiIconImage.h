#pragma once

#include <QImage>
#include <QString>

namespace quillmar {

// The emoji drawn centred in a 22 × 17 image, at the size that makes a glyph
// measuring m points at 64 points fill the image: 957.44 / m (14 when m is 0).
// The image keeps the emoji's own colours; it stands for a source or folder
// in the sidebar and in the settings pages.
QImage emojiIconImage(const QString& emoji, qreal devicePixelRatio = 1.0);

} // namespace quillmar
