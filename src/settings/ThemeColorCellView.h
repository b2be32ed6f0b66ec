#pragma once

#include "theme/ThemeColorKey.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace quillmar {

class ThemeColorWell;
class ThemeHexColorViewController;

// One row of the colour editor: the colour's name, its hex value (which
// opens the hex editor), a colour well and a reset button. Changes become
// overrides of the effective theme the row was configured for; a change that
// arrives after the effective theme changed writes nothing.
class ThemeColorCellView : public QWidget {
    Q_OBJECT
public:
    explicit ThemeColorCellView(QWidget* parent = nullptr);
    ~ThemeColorCellView() override;

    // Binds the row to a key of the current effective theme; a different key
    // or theme closes the open editors first.
    void configure(ThemeColorKey key);
    // Closes the colour panel and the hex editor.
    void closeEditors();

    void editHexColor();
    void changeColor(const QColor& color);
    void resetColor();

    const std::optional<ThemeColorKey>& key() const { return key_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* valueButton() const { return valueButton_; }
    ThemeColorWell* colorWell() const { return colorWell_; }
    QToolButton* resetButton() const { return resetButton_; }
    ThemeHexColorViewController* hexEditor() const;
    QWidget* hexPopover() const { return hexPopover_; }

private:
    QLabel* titleLabel_;
    QPushButton* valueButton_;
    ThemeColorWell* colorWell_;
    QToolButton* resetButton_;
    std::optional<ThemeColorKey> key_;
    std::optional<QString> themeID_;
    QPointer<QWidget> hexPopover_;
};

} // namespace quillmar
