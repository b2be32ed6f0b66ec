/*
 * Drives the find controller through real key events and menu actions, then checks the selection,
 * counter, bar and replace row that result. The fixture puts the controller's toolbar item above a
 * host widget holding the text view, and a finder searches that view. The controller asks a
 * provider for its target, and the provider returns whatever currentFinder points to; a test that
 * changes that pointer calls updateTarget() for the change to take effect. Tests usually begin
 * with open(), which loads text and shows the bar, and then type into the field.
 */
#include "FinderFixture.h"
#include "sidebar/views/ContentFindController.h"
#include "sidebar/views/FindPasteboard.h"
#include "sidebar/views/FindToolbarItem.h"
#include "sidebar/views/SidebarSearchControlsView.h"

#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

namespace quillmar::test {
namespace {

// A window with the find bar in its toolbar over a note text view; the view's
// holder is the replace row's host.
class ContentFindControllerTest : public FinderFixture {
protected:
    void SetUp() override {
        FinderFixture::SetUp();
        // The find text is shared through static functions, so it is reset here to keep one test's
        // search from leaking into the next.
        FindPasteboard::setText({});
        auto* layout = new QVBoxLayout(&window);
        auto* toolbar = new QToolBar(&window);
        layout->addWidget(toolbar);
        layout->addWidget(host);
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->addWidget(view.get());
        finder = std::make_unique<NoteFinder>(view.get(), host);
        controller = std::make_unique<ContentFindController>();
        // The lambda reads currentFinder at call time, so it yields null until the pointer is
        // assigned below, and tests can swap targets without installing a new provider.
        controller->targetProvider = [this]() -> ContentFinder* { return currentFinder; };
        controller->setContentView(host);
        controller->observeContentFrame();
        toolbar->addAction(controller->toolbarItem());
        currentFinder = finder.get();
        controller->updateTarget();
        window.resize(800, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window, and several tests check hasFocus() or depend on
        // focus leaving the field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, hangGuardMs));
    }
    void TearDown() override {
        controller.reset();
        // The view is held by a smart pointer but is also a child of host. Detaching it keeps host
        // from deleting it as well when the window goes.
        view->setParent(nullptr);
        FinderFixture::TearDown();
    }

    FindField* field() const { return controller->findView()->field(); }
    QString counter() const { return controller->findView()->countLabel()->text(); }
    // The caret goes to the start before the bar opens, so a search typed afterwards reveals the
    // first match in the text.
    void open(const QString& text) {
        view->setString(text);
        view->setSelectedRange(Range(0, 0));
        controller->performFindAction(ContentFindController::ShowFindInterface);
    }
    void type(QWidget* target, const QString& text) { QTest::keyClicks(target, text); }
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
    }

    QWidget window;
    // Owned by window through the parent link, so window must stay declared before it.
    QWidget* host = new QWidget(&window);
    std::unique_ptr<ContentFindController> controller;
    ContentFinder* currentFinder = nullptr;
};

TEST_F(ContentFindControllerTest, TypingRevealsTheFirstMatchAndCounts) {
    open(QStringLiteral("a cat and a cat"));
    EXPECT_TRUE(controller->findView()->isExpanded());
    EXPECT_TRUE(finder->isActive());
    EXPECT_TRUE(field()->hasFocus());
    type(field(), QStringLiteral("cat"));
    // Ranges are location and length: in "a cat and a cat" the first match starts at 2 and is 3
    // long, the second starts at 12.
    EXPECT_EQ(view->selectedRange(), Range(2, 3));
    EXPECT_EQ(counter(), "1 of 2");
    EXPECT_EQ(FindPasteboard::text(), "cat");
}

TEST_F(ContentFindControllerTest, ReturnAndShiftReturnMoveBetweenMatchesAndWrap) {
    open(QStringLiteral("x1 x2 x3"));
    type(field(), QStringLiteral("x"));
    ASSERT_EQ(view->selectedRange(), Range(0, 1));
    press(field(), Qt::Key_Return);
    EXPECT_EQ(view->selectedRange(), Range(3, 1));
    EXPECT_EQ(counter(), "2 of 3");
    // From the second match at 3, the first Shift+Return goes back to 0 and the second wraps round
    // to the last match at 6.
    press(field(), Qt::Key_Return, Qt::ShiftModifier);
    press(field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedRange(), Range(6, 1));
    EXPECT_EQ(counter(), "3 of 3");
    // Return is consumed as a command and leaves the search text as typed.
    EXPECT_EQ(field()->text(), "x");
}

TEST_F(ContentFindControllerTest, EscapeClosesTheBarAndGivesTheTextTheFocus) {
    open(QStringLiteral("one"));
    type(field(), QStringLiteral("one"));
    press(field(), Qt::Key_Escape);
    EXPECT_FALSE(controller->findView()->isExpanded());
    EXPECT_FALSE(finder->isActive());
    EXPECT_TRUE(finder->highlightedMatches().empty());
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(ContentFindControllerTest, CounterReadsNoResultsForSpacesAndInvalidForABadPattern) {
    open(QStringLiteral("text"));
    type(field(), QStringLiteral("  "));
    // Spaces alone produce no query, which the counter shows as "No results", distinct from the
    // "Invalid" of a pattern that cannot be compiled.
    EXPECT_FALSE(controller->query());
    EXPECT_EQ(counter(), "No results");
    field()->clear();
    controller->findView()->optionsView()->setOptions({.useRegularExpression = true});
    // An unclosed group is not a valid regular expression.
    type(field(), QStringLiteral("("));
    EXPECT_EQ(counter(), "Invalid");
    EXPECT_FALSE(controller->replaceButton()->isEnabled());
}

TEST_F(ContentFindControllerTest, ReplaceFieldReturnReplacesAndMovesOnAltReturnReplacesAll) {
    view->setString(QStringLiteral("cat cat cat"));
    view->setSelectedRange(Range(0, 0));
    controller->performFindAction(ContentFindController::ShowReplaceInterface);
    ASSERT_TRUE(controller->isReplaceRowShown());
    EXPECT_EQ(controller->replaceRow()->parentWidget(), host);
    type(field(), QStringLiteral("cat"));
    ASSERT_EQ(view->selectedRange(), Range(0, 3));
    type(controller->replaceField(), QStringLiteral("dog"));
    press(controller->replaceField(), Qt::Key_Return);
    // Replacing the match at 0 moves the selection to the next "cat" at 4. The count is taken
    // again from the new text, so that match is now 1 of 2 rather than 2 of 3.
    EXPECT_EQ(text(), "dog cat cat");
    EXPECT_EQ(view->selectedRange(), Range(4, 3));
    EXPECT_EQ(counter(), "1 of 2");
    press(controller->replaceField(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(text(), "dog dog dog");
    EXPECT_EQ(counter(), "No results");
    EXPECT_FALSE(controller->replaceAllButton()->isEnabled());
    // Both replacements made by Alt+Return form one undo step; the earlier single replacement
    // stays in place.
    view->undoManager()->undo();
    EXPECT_EQ(text(), "dog cat cat");
}

TEST_F(ContentFindControllerTest, AltReturnInTheFindFieldIsLeftToTheField) {
    open(QStringLiteral("cat cat"));
    type(field(), QStringLiteral("cat"));
    // The same key replaces everything from the replace field. Here the text must stay unchanged,
    // and the selection must not advance to the second match either.
    press(field(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(text(), "cat cat");
    EXPECT_EQ(view->selectedRange(), Range(0, 3));
}

TEST_F(ContentFindControllerTest, ReplaceRowMakesRoomAboveTheTextAndGivesItBack) {
    // Starting from a zero inset makes the height measured below exactly what the row adds, 48 in
    // total, and hiding the row must bring it back to 0.
    view->setTextContainerInset(QSizeF(0, 0));
    open(QStringLiteral("cat"));
    controller->performFindAction(ContentFindController::ShowReplaceInterface);
    EXPECT_EQ(view->textContainerInset().height(), 6 + 34 + 8);
    EXPECT_EQ(controller->replaceRow()->width(), controller->findView()->width());
    controller->performFindAction(ContentFindController::HideReplaceInterface);
    EXPECT_FALSE(controller->isReplaceRowShown());
    EXPECT_EQ(view->textContainerInset().height(), 0);
}

TEST_F(ContentFindControllerTest, ReplaceRowIsBuiltAgainAfterItsHostWentAway) {
    // A second finder on the same view but with another host makes the controller build its
    // replace row inside that host.
    QWidget* otherHost = new QWidget(&window);
    NoteFinder other(view.get(), otherHost);
    currentFinder = &other;
    controller->updateTarget();
    open(QStringLiteral("cat"));
    controller->performFindAction(ContentFindController::ShowReplaceInterface);
    ASSERT_EQ(controller->replaceRow()->parentWidget(), otherHost);
    // The row is a child of this host and dies with it, so the controller has to report null
    // instead of keeping a dangling pointer, and build a new row when next asked.
    delete otherHost;
    EXPECT_EQ(controller->replaceRow(), nullptr);
    // Switching back also means the controller no longer targets the local finder when it goes out
    // of scope at the end of the test.
    currentFinder = finder.get();
    controller->updateTarget();
    controller->performFindAction(ContentFindController::ShowReplaceInterface);
    ASSERT_NE(controller->replaceRow(), nullptr);
    EXPECT_EQ(controller->replaceRow()->parentWidget(), host);
    EXPECT_TRUE(controller->isReplaceRowShown());
}

TEST_F(ContentFindControllerTest, FieldAreaFollowsTheContentWidth) {
    // Without this, the host's minimum width could stop the layout from shrinking it to the 200
    // waited for.
    host->setMinimumWidth(0);
    window.resize(200, 400);
    ASSERT_TRUE(waitUntil([&] { return host->width() <= 200; }));
    EXPECT_EQ(controller->findView()->fieldAreaWidth(), 80);
    window.resize(2000, 400);
    ASSERT_TRUE(waitUntil([&] { return host->width() > 1000; }));
    // The area does not grow in proportion: a window ten times as wide takes it from 80 to 250.
    EXPECT_EQ(controller->findView()->fieldAreaWidth(), 250);
}

TEST_F(ContentFindControllerTest, FindNextFromTheMenuWithTheBarClosedUsesTheSharedFindText) {
    view->setString(QStringLiteral("a b a"));
    // The caret sits after the "a" at 0, so the next match is the one at 4. The query comes from
    // the shared text, as nothing was typed and the bar stays closed.
    view->setSelectedRange(Range(1, 0));
    FindPasteboard::setText(QStringLiteral("a"));
    EXPECT_TRUE(controller->performFindPanelAction(ContentFindController::NextMatch));
    EXPECT_FALSE(controller->findView()->isExpanded());
    EXPECT_EQ(view->selectedRange(), Range(4, 1));
}

TEST_F(ContentFindControllerTest, UseSelectionForFindFillsTheFieldAndTheSharedText) {
    open(QStringLiteral("alpha beta"));
    view->setSelectedRange(Range(6, 4));
    controller->performFindAction(ContentFindController::SetSearchString);
    EXPECT_EQ(field()->text(), "beta");
    EXPECT_EQ(FindPasteboard::text(), "beta");
    EXPECT_EQ(counter(), "1 of 1");
}

TEST_F(ContentFindControllerTest, SwitchingDocumentsRunsTheOpenQueryInTheNewOneWithoutMovingIt) {
    open(QStringLiteral("cat"));
    controller->performFindAction(ContentFindController::ShowReplaceInterface);
    type(field(), QStringLiteral("cat"));

    // This finder has no host for a replace row and shares the view with the first one, so making
    // the view read-only affects both.
    NoteFinder readOnly(view.get(), nullptr);
    view->setEditable(false);
    view->setSelectedRange(Range(1, 0));
    currentFinder = &readOnly;
    controller->updateTarget();
    EXPECT_FALSE(finder->isActive());
    EXPECT_FALSE(controller->isReplaceRowShown());
    EXPECT_TRUE(readOnly.isActive());
    EXPECT_EQ(readOnly.matchCount(), 1);
    // The query runs in the new target and counts its match, but the caret stays inside "cat"
    // instead of jumping to select it.
    EXPECT_EQ(view->selectedRange(), Range(1, 0));
    EXPECT_TRUE(controller->findView()->isExpanded());

    // The options menu of a read-only document has no Replace item.
    const std::unique_ptr<QMenu> menu = controller->makeOptionsMenu();
    // An editable document gets four actions, as the next test shows.
    EXPECT_EQ(menu->actions().size(), 2);
    // With no target at all the bar closes, and the controller lets go of the local finder before
    // it is destroyed.
    currentFinder = nullptr;
    controller->updateTarget();
    EXPECT_FALSE(controller->findView()->isExpanded());
}

TEST_F(ContentFindControllerTest, OptionsMenuReplaceItemShowsTheRowState) {
    open(QStringLiteral("cat"));
    type(field(), QStringLiteral("cat"));
    std::unique_ptr<QMenu> menu = controller->makeOptionsMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[3]->isChecked());
    menu->actions()[3]->trigger();
    EXPECT_TRUE(controller->isReplaceRowShown());
    // The check mark is set when a menu is built, so a fresh menu is needed to see the row's new
    // state.
    menu = controller->makeOptionsMenu();
    EXPECT_TRUE(menu->actions()[3]->isChecked());
}

TEST_F(ContentFindControllerTest, LeavingAnEmptyFindFieldClosesTheBar) {
    open(QStringLiteral("cat"));
    // Nothing was typed, so the field is still empty when it loses focus. The closing is waited
    // for because it need not happen inside setFocus().
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !controller->findView()->isExpanded(); }));
}

TEST_F(ContentFindControllerTest, MenuValidationFollowsTheFinder) {
    EXPECT_EQ(controller->validateFindPanelAction(ContentFindController::Replace), true);
    view->setEditable(false);
    EXPECT_EQ(controller->validateFindPanelAction(ContentFindController::Replace), false);
    // Moving between matches needs a selectable view but not an editable one, whereas Replace is
    // refused as soon as editing is off.
    EXPECT_EQ(controller->validateFindPanelAction(ContentFindController::NextMatch), true);
    view->setSelectable(false);
    EXPECT_EQ(controller->validateFindPanelAction(ContentFindController::NextMatch), false);
}

} // namespace
} // namespace quillmar::test
