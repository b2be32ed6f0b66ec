#pragma once

#include "theme/ThemeView.h"

#include <QRect>

namespace quillmar {

// The tile with rounded corners (radius 16) behind a Hub message's icon, in
// the theme's icon background. It never takes the mouse: clicks reach the
// card or the popover below it.
class HubIconBackgroundView : public ThemeView {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 16;
    // The tile's side and the side of the icon centred on it, in points.
    static constexpr int tileSize = 48;
    static constexpr int iconSize = 36;
    // Where the icon sits on the tile.
    static constexpr QRect iconFrame() {
        return QRect((tileSize - iconSize) / 2, (tileSize - iconSize) / 2, iconSize, iconSize);
    }

    explicit HubIconBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
