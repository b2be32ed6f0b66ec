#pragma once

#include "hub/HubMessage.h"
#include "theme/ThemeTableCellView.h"

#include <functional>

class QLabel;
class QMouseEvent;

namespace quillmar {

class HubIconBackgroundView;
class HubMessageIconView;
class HubMessageTitleField;
class HubService;
class RoundedBoxView;

// One row of the Hub feed: a card (corners of 20, a 1-point border) with the
// message's icon, its title with the time stamp at the right end of the
// title line, and a one-line preview of its text. A click on the card opens
// the message; a single click on a linked title opens the link instead (the
// title handles that itself, see HubMessageTitleField).
class HubFeedCellView : public ThemeTableCellView {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;
    static constexpr int titleSpacing = 8;
    static constexpr qsizetype previewLength = 240;

    explicit HubFeedCellView(QWidget* parent = nullptr);

    void configure(const HubMessage& message, HubService* service);

    // Set by the feed: open the popover, or the link, of this cell's row.
    std::function<void(HubFeedCellView*)> onOpenMessage;
    std::function<void(HubFeedCellView*)> onOpenMessageLink;

    // A click the table saw on this cell: a single click on a linked title
    // opens the link and further clicks there do nothing; any other click
    // opens the message.
    void handleClick(const QMouseEvent& event);

    RoundedBoxView* surfaceView() const { return surfaceView_; }
    HubMessageIconView* messageIcon() const { return messageIcon_; }
    HubMessageTitleField* titleLabel() const { return titleLabel_; }
    QLabel* timestampLabel() const { return timestampLabel_; }
    QLabel* previewLabel() const { return previewLabel_; }

    void applyTheme() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isTitleLinkClick(const QMouseEvent& event) const;
    void layoutCard();
    void layoutTitleRow();

    RoundedBoxView* surfaceView_;
    HubIconBackgroundView* iconBackground_;
    HubMessageIconView* messageIcon_;
    HubMessageTitleField* titleLabel_;
    QLabel* timestampLabel_;
    QLabel* previewLabel_;
};

} // namespace quillmar
