/*
 * Delays opening a title's link until a click has proved to be a single one. A left press copies
 * linkURL_ into pressedURL_, the release moves it to releasedURL_ and starts pendingOpen_, and the
 * timeout hands it to onOpenLink if the field still has the same link. openLink() and the
 * accessibility press skip this path and open at once. The accessible interface, whose factory the
 * first title field installs, reads the same linkURL_.
 */
#include "hub/views/HubMessageTitleField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace quillmar {

namespace {

// Tells assistive technology that a linked title is a link it can press.
class TitleFieldAccessible : public QAccessibleWidget {
public:
    explicit TitleFieldAccessible(HubMessageTitleField* field)
        : QAccessibleWidget(field, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return field()->linkURL() ? QAccessible::Link : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return field()->text();
        return QAccessibleWidget::text(kind);
    }
    // Without a link the list is empty, so the base class's actions are not offered either.
    QStringList actionNames() const override {
        return field()->linkURL() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            field()->accessibilityPerformPress();
    }

private:
    HubMessageTitleField* field() const { return static_cast<HubMessageTitleField*>(widget()); }
};

// Qt asks with the meta-object's class name, which includes the namespace; null leaves other
// objects to other factories.
QAccessibleInterface* titleFieldAccessible(const QString& className, QObject* object) {
    if (className == QLatin1StringView("quillmar::HubMessageTitleField") && object &&
        object->isWidgetType())
        return new TitleFieldAccessible(static_cast<HubMessageTitleField*>(object));
    return nullptr;
}

} // namespace

HubMessageTitleField::HubMessageTitleField(QWidget* parent)
    : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(titleFieldAccessible);
        return true;
    }();
    (void)installed;
    // Markup in a message title is shown as typed instead of being rendered.
    setTextFormat(Qt::PlainText);
    pendingOpen_.setSingleShot(true);
    connect(&pendingOpen_, &QTimer::timeout, this, [this] {
        // The link is taken out before the callback runs, and url is a local copy, so the callback
        // may change the field's link. A link swapped by setLinkURL() during the wait fails the
        // comparison and does not open.
        const std::optional<QUrl> url = std::exchange(releasedURL_, std::nullopt);
        if (url && linkURL_ == url && onOpenLink)
            onOpenLink(*url);
    });
}

void HubMessageTitleField::updateLinkAppearance() {
    pressedURL_.reset();
    releasedURL_.reset();
    pendingOpen_.stop();
    if (linkURL_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void HubMessageTitleField::openLink() {
    if (linkURL_ && onOpenLink)
        onOpenLink(*linkURL_);
}

bool HubMessageTitleField::accessibilityPerformPress() {
    if (!linkURL_ || !onOpenLink)
        return false;
    openLink();
    return true;
}

void HubMessageTitleField::mousePressEvent(QMouseEvent* event) {
    if (!linkURL_) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Another button disarms: a right press stores nullopt, so its release opens nothing.
    pressedURL_ = event->button() == Qt::LeftButton ? linkURL_ : std::nullopt;
    event->accept();
}

// The second press of a double click: whatever the first click chose is off.
void HubMessageTitleField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!linkURL_) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows finds pressedURL_ empty and is merely accepted.
    pressedURL_.reset();
    releasedURL_.reset();
    pendingOpen_.stop();
    event->accept();
}

void HubMessageTitleField::mouseMoveEvent(QMouseEvent* event) {
    if (!linkURL_)
        QLabel::mouseMoveEvent(event);
    else
        event->accept();
}

void HubMessageTitleField::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedURL_) {
        if (!linkURL_)
            QLabel::mouseReleaseEvent(event);
        else
            event->accept();
        return;
    }
    event->accept();
    // Disarmed before the checks, so a release outside the label uses up the press.
    const QUrl armed = *std::exchange(pressedURL_, std::nullopt);
    if (linkURL_ != armed || !rect().contains(event->position().toPoint()))
        return;
    releasedURL_ = armed;
    pendingOpen_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

} // namespace quillmar
