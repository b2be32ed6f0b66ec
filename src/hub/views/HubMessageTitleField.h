#pragma once

#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillmar {

// A message title that acts as a link while it has one: the pointing hand
// over it, the accessible role of a link, no text selection, and a single
// click (press and release inside) opens the link. The link opens once the
// double-click interval has passed, so that a double click opens nothing.
// Without a link it is a plain label, and mouse events it does not use go
// on to the view behind it.
class HubMessageTitleField : public QLabel {
    Q_OBJECT
public:
    explicit HubMessageTitleField(QWidget* parent = nullptr);

    const std::optional<QUrl>& linkURL() const { return linkURL_; }
    // Call updateLinkAppearance() after changing it.
    void setLinkURL(const std::optional<QUrl>& url) { linkURL_ = url; }
    std::function<void(const QUrl&)> onOpenLink;

    // Drops an armed press, and sets the cursor and the accessible role for
    // the current link.
    void updateLinkAppearance();
    // Calls onOpenLink with the link, if there is one.
    void openLink();
    // The accessibility press: opens the link; false when there is none or
    // no one to open it.
    bool accessibilityPerformPress();
    // Whether a link opening waits for the double-click interval to pass.
    bool isLinkOpenPending() const { return pendingOpen_.isActive(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<QUrl> linkURL_;
    // The link armed by a single-click press, until the release.
    std::optional<QUrl> pressedURL_;
    // The link a release chose, opened when no second click follows.
    std::optional<QUrl> releasedURL_;
    QTimer pendingOpen_;
};

} // namespace quillmar
