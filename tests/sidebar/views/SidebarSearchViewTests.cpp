/*
 * Checks the search capsule and the option buttons inside it, mainly by exact geometry. The
 * controls view lays out its three option buttons and the clear button and reports changed options
 * through onChange. The capsule then fits the field between its icon and that controls view.
 * Positions are checked in both layout directions, where right to left mirrors the whole row.
 */
#include "sidebar/views/SidebarSearchControlsView.h"
#include "sidebar/views/SidebarSearchOptionButton.h"
#include "sidebar/views/SidebarSearchView.h"
#include "storage/StringHelper.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(SidebarSearchControls, WidthDependsOnTheClearButton) {
    SidebarSearchControlsView controls;
    // The clear button accounts for 22 of the width: 18 for itself and a gap of 4.
    EXPECT_EQ(controls.sizeHint(), QSize(92, 20));
    controls.setShowsClearButton(false);
    EXPECT_EQ(controls.sizeHint(), QSize(70, 20));
}

TEST(SidebarSearchControls, ClickingWholeWordReportsItWithTheOtherFlagsUnchanged) {
    SidebarSearchControlsView controls;
    // Sets one flag beforehand, so the report shows that a click changes its own flag and carries
    // the others along.
    controls.setOptions({.matchCase = true});
    std::optional<NoteSearchOptions> reported;
    controls.onChange = [&](NoteSearchOptions options) { reported = options; };
    // Gives the view its natural size before the click, so that the button has its proper place
    // and area.
    controls.resize(controls.sizeHint());
    SidebarSearchOptionButton* wholeWord = controls.buttons()[1].second;
    ASSERT_EQ(wholeWord->toggleTitle(), "ab");
    QTest::mouseClick(wholeWord, Qt::LeftButton);
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, (NoteSearchOptions{.matchCase = true, .matchWholeWord = true}));
    EXPECT_TRUE(wholeWord->isOn());
    EXPECT_TRUE(wholeWord->font().underline());
    EXPECT_NEAR(wholeWord->backgroundColor().alphaF(), 0.18, 0.005);
    EXPECT_NEAR(wholeWord->borderColor().alphaF(), 0.55, 0.005);
}

TEST(SidebarSearchControls, PunctuationTitleUsesBoldMonospacedFont) {
    SidebarSearchControlsView controls;
    const QFont expression = controls.buttons()[2].second->titleFont();
    EXPECT_TRUE(StringHelper::isMonospaced(expression));
    EXPECT_EQ(expression.weight(), QFont::Bold);
    EXPECT_EQ(controls.buttons()[0].second->titleFont().weight(), QFont::DemiBold);
}

TEST(SidebarSearchControls, ButtonsSitInOrderAndSwapRightToLeft) {
    SidebarSearchControlsView controls;
    controls.resize(92, 20);
    EXPECT_EQ(controls.buttons()[2].second->x(), 48);
    EXPECT_EQ(controls.clearButton()->x(), 74);
    // Mirroring puts a button at 92 minus its old x minus its width: the third goes from 48 to 92
    // - 48 - 22 = 22, and the clear button, 18 wide, from 74 to 0.
    controls.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(controls.buttons()[2].second->x(), 22);
    EXPECT_EQ(controls.buttons()[0].second->x(), 70);
    EXPECT_EQ(controls.clearButton()->x(), 0);
}

TEST(SidebarSearchCapsule, LaysOutFieldIconAndControls) {
    SidebarSearchView capsule;
    auto* field = new QLineEdit(capsule.content());
    auto* icon = new QLabel(capsule.content());
    auto* controls = new SidebarSearchControlsView;
    capsule.setAccessoryView(controls);
    capsule.resize(240, 28);
    capsule.layOut();
    // The controls end 8 before the right edge, so they start at 240 - 8 - 92 = 140, and their
    // height of 20 is centred in 28.
    EXPECT_EQ(controls->geometry(), QRect(140, 4, 92, 20));
    EXPECT_EQ(field->x(), 34);
    // The field starts 6 after the icon, at 34, and ends at 130, 10 before the controls.
    EXPECT_EQ(field->width(), 96);
    EXPECT_EQ(icon->geometry(), QRect(12, 6, 16, 16));

    controls->setShown(false);
    // Hiding the controls widens the field at once, with no call to layOut; it now ends at 228, 12
    // from the edge.
    EXPECT_EQ(field->width(), 194);

    controls->setShown(true);
    capsule.setLayoutDirection(Qt::RightToLeft);
    capsule.layOut();
    EXPECT_EQ(controls->x(), 8);
    // The mirrored field starts at 240 - 34 - 96 = 110, which also shows that it is back to its
    // narrower width.
    EXPECT_EQ(field->x(), 110);
}

} // namespace
} // namespace quillmar
