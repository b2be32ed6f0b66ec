#pragma once

#include <QAbstractButton>

namespace quillmar {

// A small toggle that shows a short text ("Aa", "ab", ".*"): accent title,
// background and border while on, the secondary text colour while off.
class SidebarSearchOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarSearchOptionButton(QWidget* parent = nullptr);

    QString toggleTitle() const { return toggleTitle_; }
    void setToggleTitle(const QString& title) { toggleTitle_ = title; }
    bool isUnderlined() const { return isUnderlined_; }
    void setUnderlined(bool underlined) { isUnderlined_ = underlined; }
    bool isOn() const { return isOn_; }
    void setOn(bool on) { isOn_ = on; }

    // Takes the title, font and colours from the current state and theme.
    void updateAppearance();
    // A title of punctuation only (".*") is set in a bold monospaced font,
    // any other in the semibold interface font.
    QFont titleFont() const;
    QColor titleColor() const;
    QColor backgroundColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override { return {22, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString toggleTitle_;
    bool isUnderlined_ = false;
    bool isOn_ = false;
};

} // namespace quillmar
