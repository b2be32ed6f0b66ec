#pragma once

#include "theme/InstalledTheme.h"

#include <QWidget>
#include <optional>

namespace quillmar {

// A 28 x 28 miniature of a theme: content background, sidebar strip, an
// accent bar and a line of text, in that theme's colours with the user's
// overrides ("Auto" as the current appearance resolves it).
class ThemeSwatchView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatchView(QWidget* parent = nullptr);

    const std::optional<InstalledTheme>& theme() const { return theme_; }
    void setTheme(const InstalledTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<InstalledTheme> theme_;
};

} // namespace quillmar
