#pragma once

#include "theme/InstalledTheme.h"

#include <QWidget>

class QLabel;

namespace quillmar {

class ThemeSwatchView;

// A row of the theme list: the theme's swatch, its name and the appearance
// it stands for.
class BuiltInThemeCellView : public QWidget {
    Q_OBJECT
public:
    explicit BuiltInThemeCellView(QWidget* parent = nullptr);

    void configure(const InstalledTheme& theme);
    // Emphasized while the row is selected in the focused list.
    void setEmphasized(bool emphasized);

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    ThemeSwatchView* swatch() const { return swatch_; }

private:
    void updateTextColors();

    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    ThemeSwatchView* swatch_ = nullptr;
    bool emphasized_ = false;
};

} // namespace quillmar
