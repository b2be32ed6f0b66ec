#pragma once

#include "theme/ThemeTableCellView.h"

#include <QIcon>
#include <QStyle>
#include <memory>

namespace quillmar {

class SectionModel;

// A settings list row: a 20 x 20 icon and a name that truncates at the tail.
class SettingsListCellView : public ThemeTableCellView {
    Q_OBJECT
public:
    explicit SettingsListCellView(QWidget* parent = nullptr);

    QLabel* imageView() const { return imageView_; }
    void setIcon(const QIcon& icon);
    void setName(const QString& name);

private:
    QLabel* imageView_ = nullptr;
};

// A row of the Source settings list.
class SourceCellView : public SettingsListCellView {
    Q_OBJECT
public:
    using SettingsListCellView::SettingsListCellView;

    // Shows the source's name and its emoji, else the icon of its kind.
    void configure(std::shared_ptr<SectionModel> section);
    const std::shared_ptr<SectionModel>& section() const { return section_; }

private:
    std::shared_ptr<SectionModel> section_;
};

// A 20 x 20 icon of the desktop theme (else the style's fallback) painted in
// one colour.
QIcon tintedSettingsIcon(const char* themeName, QStyle::StandardPixmap fallback,
                         const QColor& tint);

} // namespace quillmar
