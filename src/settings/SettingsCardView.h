#pragma once

#include "theme/ThemeView.h"

namespace quillmar {

// A rounded card behind grouped settings rows: the content background at
// 60 % opacity with a thin border in the control border colour.
class SettingsCardView : public ThemeView {
    Q_OBJECT
public:
    explicit SettingsCardView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
