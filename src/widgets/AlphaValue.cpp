/*
 * Keeps a view's opacity in a QGraphicsOpacityEffect that is created on the first set, so reading
 * never adds one. The fade is a named child of that effect, which lets the next call find and
 * cancel it.
 */
#include "widgets/AlphaValue.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace quillmar {

namespace {

const char* const fadeAnimationName = "quillmarAlphaAnimation";

QGraphicsOpacityEffect* opacityEffect(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

double alphaValue(const QWidget* view) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void setAlphaValue(QWidget* view, double alpha, double durationSeconds,
                   const std::function<void()>& completion) {
    QGraphicsOpacityEffect* effect = opacityEffect(view);
    // Deleting a running animation does not emit finished, so the replaced call's completion stays
    // silent.
    delete effect->findChild<QPropertyAnimation*>(QLatin1String(fadeAnimationName));
    if (durationSeconds <= 0) {
        effect->setOpacity(alpha);
        if (completion)
            completion();
        return;
    }
    // Without a start value the fade begins at the current opacity: interrupted at 0.4 on the way
    // to 1, a fade to 0 starts from 0.4.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setObjectName(QLatin1String(fadeAnimationName));
    animation->setDuration(static_cast<int>(durationSeconds * 1000));
    animation->setEndValue(alpha);
    if (completion)
        QObject::connect(animation, &QPropertyAnimation::finished, effect, completion);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quillmar
