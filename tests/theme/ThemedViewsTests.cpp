/*
 * Checks that widgets take their colours from the shared theme service and follow it when the
 * theme changes. A test builds a few widgets, selects another theme and compares palettes or
 * rendered pixels with the colours the service reports or with fixed values. The view controller
 * tests also record the order of the lifecycle calls and check who owns children and views. The
 * service is shared by the tests, so the fixture puts it back on one theme around each of them.
 */
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "support/TestSupport.h"
#include "theme/DynamicThemeColor.h"
#include "theme/NativeFieldFill.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"
#include "theme/ThemeTableCellView.h"
#include "theme/ThemeToolbarButton.h"
#include "theme/ThemeView.h"
#include "theme/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Runs each test under "Light" and leaves the shared service on it: on a
// fixed theme it never follows the fake portals of other tests.
class ThemedViewsTests : public testing::Test {
protected:
    // The service may have been started by an earlier test already; starting it again does
    // nothing.
    ThemedViewsTests() {
        ThemeService::shared().start();
        select("builtin:light");
    }
    // Runs after a failed assertion as well, so the next test doesn't inherit this one's theme.
    ~ThemedViewsTests() override { select("builtin:light"); }

    // An id that isn't installed leaves the selection alone, and selecting the current theme posts
    // no update. A test must therefore pick a different theme to see a change.
    static void select(const QString& id) {
        ThemeService& service = ThemeService::shared();
        for (const InstalledTheme& theme : service.themes()) {
            if (theme.id == id) {
                service.selectTheme(theme);
            }
        }
    }

    static QColor textColorOf(const QWidget* widget) {
        // Asks for the role the widget draws its text with, which isn't the same for all kinds of
        // widget.
        return widget->palette().color(widget->foregroundRole());
    }

    static QColor themeColor(ThemeColorKey key) { return ThemeService::shared().color(key); }
};

QLabel* labelWithColor(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Setting the colour on the label's own palette makes it explicit, so it no longer comes from
    // the parent or the application. The tree test depends on that difference.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

TEST_F(ThemedViewsTests, TreeRecoloursOnThemeUpdateAndKeepsExplicitColours) {
    ThemeView root;
    auto* layout = new QVBoxLayout(&root);
    // This is a system colour, so it is recognised and replaced by the theme's secondary text
    // colour. Red belongs to no such set and must survive each theme.
    auto* secondary =
        labelWithColor("secondary", SystemColors::of(Appearance::light).secondaryLabel, &root);
    auto* red = labelWithColor("red", Qt::red, &root);
    auto* plain = new QLabel("plain", &root);
    auto* textView = new QPlainTextEdit(&root);
    // The label has a colour that would be recognised elsewhere, but it sits inside a text view,
    // whose contents the recolouring must leave alone.
    auto* insideTextView =
        labelWithColor("inside", SystemColors::of(Appearance::light).label, textView);
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* widget : {static_cast<QWidget*>(secondary), static_cast<QWidget*>(red),
                            static_cast<QWidget*>(plain), static_cast<QWidget*>(textView)}) {
        layout->addWidget(widget);
    }
    root.show();
    EXPECT_EQ(textColorOf(secondary), themeColor(ThemeColorKey::secondaryTextColor));

    select("builtin:jade-dark");
    EXPECT_EQ(textColorOf(secondary), QColor(0x93, 0xAA, 0x9E));
    // Widgets without a colour of their own take the application palette.
    EXPECT_TRUE(test::waitUntil([&] { return textColorOf(plain) == QColor(0xDC, 0xEB, 0xE3); }));
    EXPECT_EQ(textColorOf(red), QColor(Qt::red));
    EXPECT_EQ(textColorOf(insideTextView), SystemColors::of(Appearance::light).label);
}

TEST_F(ThemedViewsTests, ThemeColorsFollowEveryLaterTheme) {
    QLabel label("accent");
    setThemeColor(&label, DynamicThemeColor::themeTertiaryText);
    select("builtin:sunset-light");
    // The label has no themed parent that would react to the update, so the colours are applied by
    // hand after the theme was selected.
    applyThemeColorsRecursively(&label);
    QColor expected = themeColor(ThemeColorKey::secondaryTextColor);
    // Tertiary text is the secondary colour at 0.7 of its opacity: an opaque one gives 0.7, one at
    // 0.5 gives 0.35.
    expected.setAlphaF(expected.alphaF() * 0.7);
    EXPECT_EQ(textColorOf(&label), expected);
    // The accent of the dark appearance is recognised although a light theme is in effect. A
    // colour outside the system set, or none at all, gives no themed colour.
    EXPECT_EQ(themedColor(SystemColors::of(Appearance::dark).controlAccent),
              DynamicThemeColor::themeAccent);
    EXPECT_EQ(themedColor(QColor(Qt::red)), std::nullopt);
    EXPECT_EQ(themedColor(std::nullopt), std::nullopt);
}

// Writes down each lifecycle call before passing it on, so nested calls appear in the order in
// which they begin. The forwarding matters where the base class does work of its own, such as
// applying the theme.
class RecordingController : public ViewController {
public:
    using ViewController::ViewController;
    std::vector<std::string> calls;
    void setUpAppearance() override {
        calls.push_back("setUpAppearance");
        ViewController::setUpAppearance();
    }
    void applyTheme() override {
        calls.push_back("applyTheme");
        ViewController::applyTheme();
    }

protected:
    QWidget* loadView() override {
        calls.push_back("loadView");
        // Created without a parent: the controller takes the view over and deletes it when it is
        // destroyed itself.
        auto* view = new QWidget;
        new QLabel("title", view);
        return view;
    }
    void viewDidLoad() override {
        calls.push_back("viewDidLoad");
        ViewController::viewDidLoad();
    }
    void viewWillAppear() override {
        calls.push_back("viewWillAppear");
        ViewController::viewWillAppear();
    }
    void viewDidAppear() override { calls.push_back("viewDidAppear"); }
    void viewWillDisappear() override { calls.push_back("viewWillDisappear"); }
    void viewDidDisappear() override { calls.push_back("viewDidDisappear"); }
};

TEST_F(ThemedViewsTests, ViewControllerLifecycle) {
    RecordingController controller;
    // Applying a theme must not load the view as a side effect. The call is recorded nevertheless,
    // hence the clearing before the next step.
    controller.applyTheme();
    EXPECT_FALSE(controller.isViewLoaded());

    controller.calls.clear();
    QWidget* view = controller.view();
    // Asked for a second time, the view must be the one already loaded, so each call appears once
    // in the list.
    controller.view();
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"loadView", "viewDidLoad",
                                                          "setUpAppearance", "applyTheme"}));
    EXPECT_EQ(view->palette().color(QPalette::Window), themeColor(ThemeColorKey::windowBackground));

    controller.calls.clear();
    // The theme is applied again each time the view appears, between the "will" and the "did"
    // call.
    view->show();
    view->hide();
    EXPECT_EQ(controller.calls,
              (std::vector<std::string>{"viewWillAppear", "applyTheme", "viewDidAppear",
                                        "viewWillDisappear", "viewDidDisappear"}));

    // The view is hidden by now and still has to follow the theme.
    select("builtin:polaris-dark");
    EXPECT_EQ(view->palette().color(QPalette::Window), QColor(0x14, 0x1A, 0x26));
}

TEST_F(ThemedViewsTests, ViewControllerOwnsChildrenAndView) {
    auto parent = std::make_unique<ViewController>();
    auto child = std::make_unique<RecordingController>();
    // The guarded pointers become null when their objects are deleted, which is how the end of the
    // test sees that the parent took both with it.
    QPointer<QWidget> childView = child->view();
    QPointer<RecordingController> watchedChild = child.get();
    parent->addChild(std::move(child));
    EXPECT_EQ(watchedChild->parentController(), parent.get());

    // Removing a child hands its ownership back to the caller. A second attempt finds no such
    // child and returns null. The child is then added again, so that destroying the parent has
    // something to delete.
    auto taken = parent->removeChild(watchedChild);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->parentController(), nullptr);
    EXPECT_EQ(parent->removeChild(watchedChild), nullptr);
    parent->addChild(std::move(taken));

    parent.reset();
    EXPECT_TRUE(watchedChild.isNull());
    EXPECT_TRUE(childView.isNull());
}

class CountingView : public ThemeView {
public:
    int applied = 0;
    void applyTheme() override {
        ++applied;
        ThemeView::applyTheme();
    }
};

TEST_F(ThemedViewsTests, ThemeViewObservesOnceWhateverItsParents) {
    // Both parents are declared before the view, so the view is destroyed first. It lives on the
    // stack and must not be deleted by a parent.
    QWidget first;
    QWidget second;
    CountingView view;
    view.setParent(&first);
    view.setParent(&second);
    view.setParent(&first);
    // Each of the three moves applies the theme at least once; further calls are allowed, so this
    // is a lower bound.
    EXPECT_GE(view.applied, 3);
    view.applied = 0;
    // Posted directly, without a change of theme. If each new parent had added another observer,
    // the view would be called several times here.
    NotificationCenter::defaultCenter().post(notifications::systemThemeUpdated);
    EXPECT_EQ(view.applied, 1);
    view.setParent(nullptr);
}

TEST_F(ThemedViewsTests, CellTextFollowsSelectionEmphasis) {
    ThemeTableCellView cell;
    auto* text = new QLabel("name", &cell);
    cell.setTextField(text);
    EXPECT_EQ(textColorOf(text), themeColor(ThemeColorKey::textColor));

    cell.setBackgroundStyle(ThemeTableCellView::BackgroundStyle::emphasized);
    EXPECT_EQ(textColorOf(text), SystemColors::of(Appearance::light).alternateSelectedControlText);
    // A theme change while selected keeps the selected-text colour.
    select("builtin:jade-dark");
    EXPECT_EQ(textColorOf(text), SystemColors::of(Appearance::dark).alternateSelectedControlText);

    cell.setBackgroundStyle(ThemeTableCellView::BackgroundStyle::normal);
    EXPECT_EQ(textColorOf(text), QColor(0xDC, 0xEB, 0xE3));
}

TEST_F(ThemedViewsTests, ToolbarButtonTakesTheAppliedPalette) {
    // A child normally inherits colours set on its parent, which would make the button magenta. It
    // has to take the application's palette instead.
    QWidget toolbar;
    QPalette own = toolbar.palette();
    own.setColor(QPalette::Button, Qt::magenta);
    toolbar.setPalette(own);
    ThemeToolbarButton button(&toolbar);
    select("builtin:sunset-dark");
    EXPECT_EQ(button.palette().color(QPalette::Button), themeColor(ThemeColorKey::controlColor));
    EXPECT_EQ(button.palette().color(QPalette::Window),
              themeColor(ThemeColorKey::windowBackground));
}

TEST_F(ThemedViewsTests, TextFieldsShowTheThemedFillAndStroke) {
    select("builtin:jade-dark");
    // The fill may be installed and recoloured after the selection returns, so the new stroke
    // colour is awaited before anything is drawn.
    ASSERT_TRUE(test::waitUntil([] {
        return NativeFieldFill::isInstalled() &&
               NativeFieldFill::strokeColor() == QColor(0x36, 0x49, 0x3F);
    }));
    const QColor fill(0x22, 0x30, 0x2A);
    const QColor stroke(0x36, 0x49, 0x3F);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* framed = new QLineEdit(&window);
    auto* frameless = new QLineEdit(&window);
    // Without a frame and with a transparent base, this field must stay without the themed fill,
    // as the last check shows.
    frameless->setFrame(false);
    QPalette clear = frameless->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    frameless->setPalette(clear);
    layout->addWidget(framed);
    layout->addWidget(frameless);
    window.resize(240, 100);
    window.show();

    const QImage image = framed->grab().toImage();
    // The samples are taken relative to the image's own pixel size, so they hold at any device
    // pixel ratio. The alpha is left out of the comparison, as rgb() reports opaque colours.
    const int middle = image.height() / 2;
    EXPECT_EQ(image.pixelColor(image.width() / 2, middle).rgb(), fill.rgb());
    EXPECT_EQ(image.pixelColor(image.width() / 2, 0).rgb(), stroke.rgb());
    EXPECT_EQ(image.pixelColor(0, middle).rgb(), stroke.rgb());
    // The rounded corner leaves the very corner unfilled.
    EXPECT_NE(image.pixelColor(0, 0).rgb(), fill.rgb());
    EXPECT_NE(image.pixelColor(0, 0).rgb(), stroke.rgb());

    const QImage plain = frameless->grab().toImage();
    EXPECT_NE(plain.pixelColor(plain.width() / 2, plain.height() / 2).rgb(), fill.rgb());
}

} // namespace
} // namespace quillmar
