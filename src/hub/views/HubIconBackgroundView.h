#pragma once

#include "theme/ThemeView.h"

namespace quillmar {

// The tile with rounded corners (radius 16) behind a Hub message's icon, in
// the theme's icon background. It never takes the mouse: clicks reach the
// card or the popover below it.
class HubIconBackgroundView : public ThemeView {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 16;

    explicit HubIconBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
