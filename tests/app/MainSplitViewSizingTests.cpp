#include "app/MainSplitViewSizing.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A window that is nothing but a split view of three panes with minimum
// widths 200, 400 and 250 and dividers 1 pixel thick.
struct SplitWindow {
    SplitWindow() {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        split = new QSplitter(&window);
        split->setHandleWidth(1);
        for (int width : {200, 400, 250}) {
            auto* pane = new QWidget;
            pane->setMinimumWidth(width);
            split->addWidget(pane);
        }
        layout->addWidget(split);
        window.setMinimumWidth(600);
        window.resize(700, 500);
        window.show();
    }
    QWidget window;
    QSplitter* split;
};

TEST(MainSplitViewSizing, WidensTheWindowToItsVisiblePanesAndLowersTheMinimumWhenOneHides) {
    SplitWindow subject;
    MainSplitViewSizing sizing;
    sizing.apply(*subject.split);
    EXPECT_EQ(sizing.originalMinimumWindowWidth(), 600);
    EXPECT_EQ(subject.window.minimumWidth(), 852);
    EXPECT_EQ(subject.window.width(), 852);

    // Hiding a sidebar lowers the minimum, never below the original one, and
    // the window keeps its width.
    subject.split->widget(0)->hide();
    sizing.apply(*subject.split);
    EXPECT_EQ(subject.window.minimumWidth(), 652);
    EXPECT_EQ(subject.window.width(), 852);
    subject.split->widget(2)->hide();
    sizing.apply(*subject.split);
    EXPECT_EQ(subject.window.minimumWidth(), 600);

    subject.split->widget(0)->show();
    subject.split->widget(2)->show();
    sizing.apply(*subject.split);
    EXPECT_EQ(subject.window.minimumWidth(), 852);
}

TEST(MainSplitViewSizing, DoesNothingOutsideAWindow) {
    QSplitter split;
    auto* pane = new QWidget;
    pane->setMinimumWidth(300);
    split.addWidget(pane);
    MainSplitViewSizing sizing;
    sizing.apply(split);
    EXPECT_FALSE(sizing.originalMinimumWindowWidth());
    EXPECT_EQ(split.minimumWidth(), 0);
}

} // namespace
} // namespace quillmar
