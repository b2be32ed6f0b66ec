/*
 * Shows the find toolbar in a real window to check that it swaps its magnifier for the row of
 * controls, and that field and counter share a fixed area. Visibility and widths are read after
 * the window is exposed, because a hidden widget reports neither reliably.
 */
#include "sidebar/views/FindField.h"
#include "sidebar/views/FindToolbarView.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(FindToolbarView, SwitchesBetweenTheMagnifierAndTheRow) {
    FindToolbarView view;
    view.resize(400, 28);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::hangGuardMs));
    EXPECT_TRUE(view.searchButton()->isVisible());
    EXPECT_FALSE(view.row()->isVisible());
    EXPECT_EQ(view.searchButton()->width(), 36);
    view.setExpanded(true);
    EXPECT_FALSE(view.searchButton()->isVisible());
    EXPECT_TRUE(view.row()->isVisible());
    EXPECT_EQ(view.field()->placeholderText(), "Find");
}

TEST(FindToolbarView, FieldTakesWhatTheCounterLeavesOfItsArea) {
    FindToolbarView view;
    view.setExpanded(true);
    view.setFieldAreaWidth(150);
    view.countLabel()->setText(QStringLiteral("12 of 345"));
    view.resize(500, 28);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::hangGuardMs));
    // Lets queued layout requests run, so that the widths read below are the final ones.
    QApplication::processEvents();
    EXPECT_EQ(view.optionsView()->width(), 70);
    // The area of 150 holds the field, a gap of 6 and the counter.
    EXPECT_EQ(view.field()->width(), 150 - 6 - view.countLabel()->width());
    // A counter this long would use up the whole area, yet the field keeps at least 20.
    view.countLabel()->setText(QString(200, QLatin1Char('9')));
    QApplication::processEvents();
    EXPECT_GE(view.field()->width(), 20);
}

} // namespace
} // namespace quillmar
