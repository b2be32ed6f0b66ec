#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace quillmar {

// Base of themed table and outline cells: its text field shows the themed
// text colour, or the selected-text colour while its row is selected in a
// focused (emphasized) table.
class ThemeTableCellView : public QWidget {
    Q_OBJECT
public:
    enum class BackgroundStyle { normal, emphasized };

    explicit ThemeTableCellView(QWidget* parent = nullptr);
    ~ThemeTableCellView() override;

    QLabel* textField() const { return textField_; }
    void setTextField(QLabel* textField);

    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(BackgroundStyle style);

    // The text colour when the row is not emphasized; the theme's text colour
    // unless a subclass says otherwise.
    virtual QColor themedTextColor() const;
    virtual void applyTheme();

protected:
    bool event(QEvent* event) override;

private:
    QPointer<QLabel> textField_;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::normal;
};

} // namespace quillmar
