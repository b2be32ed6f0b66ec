#pragma once

#include <QColor>
#include <QWidget>

namespace quillmar {

// A closed padlock in one tint colour, scaled proportionally to fit the view
// and centred in it.
class LockImageView : public QWidget {
    Q_OBJECT
public:
    explicit LockImageView(QWidget* parent = nullptr);

    QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tintColor_{Qt::gray};
};

} // namespace quillmar
