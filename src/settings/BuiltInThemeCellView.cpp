/*
 * A list row that shows a theme as a swatch beside a title and a subtitle. configure() fills it
 * from an InstalledTheme and can be called again to reuse the row for another one. setEmphasized()
 * switches the text between normal and selected colours, and both methods end in
 * updateTextColors(), the single place where those colours are chosen.
 */
#include "settings/BuiltInThemeCellView.h"

#include "settings/ThemeSwatchView.h"
#include "theme/DynamicThemeColor.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmar {

BuiltInThemeCellView::BuiltInThemeCellView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 0, 8, 0);
    layout->setSpacing(12);
    swatch_ = new ThemeSwatchView;
    layout->addWidget(swatch_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    titleLabel_ = new QLabel;
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(13);
    titleLabel_->setFont(titleFont);
    // Ignored drops the label's width hint, so a long theme name does not widen the row. The text
    // column takes the space left by the swatch through its stretch of 1.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitleLabel_ = new QLabel;
    QFont subtitleFont = subtitleLabel_->font();
    subtitleFont.setPointSizeF(11);
    subtitleLabel_->setFont(subtitleFont);
    subtitleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(titleLabel_);
    text->addWidget(subtitleLabel_);
    layout->addLayout(text, 1);
    updateTextColors();
}

// Any base other than "auto" or "dark", including an empty one, is labelled as light.
void BuiltInThemeCellView::configure(const InstalledTheme& theme) {
    titleLabel_->setText(theme.name);
    if (theme.base == QLatin1String("auto")) {
        //: Settings > Theme
        subtitleLabel_->setText(tr("Follow System"));
    } else if (theme.base == QLatin1String("dark")) {
        //: Settings > Theme
        subtitleLabel_->setText(tr("Dark appearance"));
    } else {
        //: Settings > Theme
        subtitleLabel_->setText(tr("Light appearance"));
    }
    swatch_->setTheme(theme);
    updateTextColors();
}

void BuiltInThemeCellView::setEmphasized(bool emphasized) {
    emphasized_ = emphasized;
    updateTextColors();
}

void BuiltInThemeCellView::updateTextColors() {
    if (emphasized_) {
        // The selected-text colour depends on whether a dark theme is active at the moment of this
        // call, while the normal state uses theme colour roles.
        const Appearance appearance = isDarkThemeActive() ? Appearance::dark : Appearance::light;
        const QColor selected = SystemColors::of(appearance).alternateSelectedControlText;
        setFixedTextColor(titleLabel_, selected);
        setFixedTextColor(subtitleLabel_, selected);
    } else {
        setThemeColor(titleLabel_, DynamicThemeColor::themeText);
        setThemeColor(subtitleLabel_, DynamicThemeColor::themeSecondaryText);
    }
}

} // namespace quillmar
