#pragma once

#include "hub/HubMessage.h"
#include "theme/ViewController.h"

#include <QPointer>
#include <QUrl>
#include <functional>

class QLabel;
class QScrollArea;
class QTextEdit;

namespace quillmar {

class HubIconBackgroundView;
class HubMessageIconView;
class HubMessageTitleField;
class HubService;

// One Hub message in full, the content of the feed's popover (420 x 340):
// its icon on a tile, its title (a link when the message has a valid one),
// its category and its whole text, scrolling inside the fixed size.
class HubMessagePopoverViewController : public ViewController {
    Q_OBJECT
public:
    static constexpr QSize contentSize{420, 340};

    // The service is held weakly and only loads the icon.
    HubMessagePopoverViewController(const HubMessage& message, HubService* service);
    ~HubMessagePopoverViewController() override;

    // Shows another copy of the message; nothing happens when it equals the
    // one shown and the service is the same.
    void update(const HubMessage& message, HubService* service);

    const HubMessage& message() const { return message_; }
    // What opening the title's link does; the desktop opens it by default.
    std::function<void(const QUrl&)> openMessageURL;

    HubMessageTitleField* titleLabel() const { return titleLabel_; }
    QLabel* categoryLabel() const { return categoryLabel_; }
    QTextEdit* detailsView() const { return detailsView_; }
    QScrollArea* scrollView() const { return scrollView_; }
    HubMessageIconView* messageIcon() const { return messageIcon_; }
    // How often the views were filled from a message.
    int reloadCount() const { return reloadCount_; }

    void applyTheme() override;

protected:
    QWidget* loadView() override;

private:
    void reloadContent();
    void updateTextHeight();

    HubMessage message_;
    QPointer<HubService> service_;
    HubMessageIconView* messageIcon_ = nullptr;
    HubIconBackgroundView* iconBackground_ = nullptr;
    HubMessageTitleField* titleLabel_ = nullptr;
    QLabel* categoryLabel_ = nullptr;
    QTextEdit* detailsView_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    int reloadCount_ = 0;
};

} // namespace quillmar
