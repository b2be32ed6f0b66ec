#pragma once

#include "theme/ThemeTableCellView.h"

class QLabel;

namespace quillmar {

// The green dot of a Hub category with new messages. Clicks go to the row.
class HubNavigationIndicatorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int size = 7;

    explicit HubNavigationIndicatorView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One row of the Hub navigation: the title, truncated at its end, and the
// new-message dot at the trailing edge. The "Feed" row's title is in the
// secondary text colour and semibold.
class HubNavigationCellView : public ThemeTableCellView {
    Q_OBJECT
public:
    static constexpr int titleLeading = 3;
    static constexpr int titleTop = 6;
    static constexpr int trailingInset = 8;
    static constexpr int trailingInsetWithDot = 21;

    explicit HubNavigationCellView(QWidget* parent = nullptr);

    void configure(const QString& title, bool isFeed, bool hasNewMessages);

    QLabel* titleLabel() const { return titleLabel_; }
    HubNavigationIndicatorView* indicatorView() const { return indicatorView_; }
    // The title's distance from the cell's trailing edge.
    int titleTrailing() const { return titleTrailing_; }
    bool isFeed() const { return isFeed_; }
    const QString& title() const { return title_; }

    QColor themedTextColor() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTitle();

    QLabel* titleLabel_;
    HubNavigationIndicatorView* indicatorView_;
    QString title_;
    int titleTrailing_ = trailingInset;
    bool isFeed_ = false;
};

} // namespace quillmar
