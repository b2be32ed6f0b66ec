#pragma once

#include "theme/ThemeView.h"

#include <QPointer>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace quillmar {

// The "New messages" pill floating over the top of the Hub feed: a capsule
// with one button. It appears at once and fades out over 0.15 s (at once
// when the desktop turns animations off); a show or hide that comes later
// wins over a fade still running.
class HubNewMessagesView : public ThemeView {
    Q_OBJECT
public:
    static constexpr int fadeMilliseconds = 150;

    explicit HubNewMessagesView(QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    bool isShowing() const { return isShowing_; }
    qreal opacity() const;
    void setShowing(bool show, bool animated);

    QSize sizeHint() const override;
    void applyTheme() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* button_;
    QGraphicsOpacityEffect* opacity_;
    QPointer<QPropertyAnimation> animation_;
    bool isShowing_ = false;
    quint64 visibilityGeneration_ = 0;
};

} // namespace quillmar
