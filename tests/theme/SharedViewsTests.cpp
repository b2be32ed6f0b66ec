/*
 * Tests small widgets and helpers used across the interface, from hiding subviews and edge fades
 * to renaming a chat, opening URLs, alerts and window dragging. Painting is checked by rendering a
 * widget to an image and sampling pixels, and interaction by sending mouse and key events to shown
 * windows. Where an effect may arrive on a later turn of the event loop, the test waits for it
 * instead of checking at once.
 */
#include "support/TestSupport.h"
#include "theme/Alert.h"
#include "theme/ChatEditorNameTextField.h"
#include "theme/DraggableButton.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/NoBaseFillScrollView.h"
#include "theme/RenamableItem.h"
#include "theme/RoundedBoxView.h"
#include "theme/ThemeService.h"
#include "theme/UrlOpener.h"
#include "theme/ViewHierarchy.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The widget drawn alone on a transparent image.
QImage render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out, so no window background is filled in and the alpha that
    // the widget paints can be measured.
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST(SharedViewsTests, HideSubviewsMatchesClassNamesAtAnyDepth) {
    QLabel root;
    root.show();
    auto* outer = new QLabel(&root);
    auto* inner = new QLabel(outer);
    auto* button = new QPushButton(outer);
    // The root is a QLabel as well but stays as it is, since only the widgets below it are
    // candidates.
    hideSubviews(u"Label", &root);
    EXPECT_FALSE(root.isHidden());
    EXPECT_TRUE(outer->isHidden());
    // isHidden reads the widget's own flag, so this shows that inner was hidden itself and does
    // not merely lie in a hidden parent.
    EXPECT_TRUE(inner->isHidden());
    EXPECT_FALSE(button->isHidden());
    hideSubviews(u"label", &root); // case-sensitive: matches nothing
    EXPECT_FALSE(button->isHidden());
}

TEST(SharedViewsTests, EdgeFadesAreOpaqueAtTheirEdgeAndClearAtTheFarEnd) {
    EdgeTopFadeContainerView top;
    top.setBackgroundColor(QColor(200, 10, 10));
    top.resize(50, 100);
    // The opaque share is what the fade leaves of the height. Here it is 60 of 100 pixels, so row
    // 55 is still solid and row 99 almost clear.
    EXPECT_DOUBLE_EQ(top.opaqueFraction(), 0.6);
    QImage image = render(&top);
    EXPECT_EQ(image.pixelColor(25, 0), QColor(200, 10, 10));
    EXPECT_EQ(image.pixelColor(25, 55).alpha(), 255);
    EXPECT_LT(image.pixelColor(25, 99).alpha(), 10);

    EdgeBottomFadeContainerView bottom;
    bottom.resize(50, 30); // shorter than the fade: fades over its whole height
    // The fraction stops at 0 instead of going negative when the fade is longer than the widget.
    EXPECT_DOUBLE_EQ(bottom.opaqueFraction(), 0.0);
    image = render(&bottom);
    const QColor content = ThemeService::shared().color(ThemeColorKey::commonBackground);
    // With no colour set, the fade uses the theme's common background. The edge row may already
    // lie slightly inside the gradient, so its alpha need only be close to full.
    EXPECT_EQ(image.pixelColor(25, 29).rgb(), content.rgb());
    EXPECT_GT(image.pixelColor(25, 29).alpha(), 240);
    EXPECT_LT(image.pixelColor(25, 0).alpha(), 15);

    bottom.setTopFade(40.3);
    // A fractional length is kept as given, not rounded to whole pixels.
    EXPECT_DOUBLE_EQ(bottom.topFade(), 40.3);
    bottom.setTopFade(10);
    // A fade of 10 in a height of 30 leaves two thirds opaque.
    EXPECT_DOUBLE_EQ(bottom.opaqueFraction(), 1 - 10.0 / 30);
}

TEST(SharedViewsTests, ClicksPassThroughEdgeFades) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton("under", &window);
    button->setGeometry(0, 0, 200, 100);
    auto* fade = new EdgeTopFadeContainerView(&window);
    fade->setGeometry(0, 0, 200, 60);
    fade->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::hangGuardMs));
    QSignalSpy clicks(button, &QPushButton::clicked);
    // The click goes to the native window, so Qt itself picks the widget at that point, which lies
    // within the fade's 60 rows. Sent straight to the button, it would skip the very hit test
    // being checked.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(clicks.size(), 1);
}

class FakeChatFile : public RenamableItem {
public:
    // Equal to the label's first text, which makes typing "Chat" the case of an unchanged name.
    QString name = "Chat";
    QStringList renames;
    QString displayName() const override { return name; }
    // Names are taken once: the first rename to a name gets " 2" appended.
    void rename(const QString& requested) override {
        renames << requested;
        name = requested + " 2";
    }
};

struct ChatTitle {
    // Declared first because the initialisers below use it as parent; as their parent it also
    // deletes the widgets.
    QWidget window;
    QLabel* label = new QLabel("Chat", &window);
    QPushButton* renameButton = new QPushButton("Rename", &window);
    ChatEditorNameTextField* field = new ChatEditorNameTextField(&window);
    std::shared_ptr<FakeChatFile> file = std::make_shared<FakeChatFile>();

    ChatTitle() {
        field->setChatLabel(label);
        field->setRenameButton(renameButton);
        field->setFileModel(file);
        window.show();
        // Hidden at the start, so the tests can tell that finishing an edit brings both back.
        label->hide();
        renameButton->hide();
    }
    void type(const QString& text) {
        field->show();
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST(SharedViewsTests, ChatTitleRenamesAndShowsTheNameGiven) {
    ChatTitle title;
    title.type("Plans");
    EXPECT_EQ(title.file->renames, QStringList{"Plans"});
    // The model has the last word on the name: "Plans" is requested, "Plans 2" is what it settles
    // on, and field and label must both read that back.
    EXPECT_EQ(title.field->text(), "Plans 2");
    EXPECT_EQ(title.label->text(), "Plans 2");
    EXPECT_TRUE(title.field->isHidden());
    EXPECT_FALSE(title.label->isHidden());
    EXPECT_FALSE(title.renameButton->isHidden());
}

TEST(SharedViewsTests, ChatTitleWithTheSameNameRenamesNothing) {
    ChatTitle title;
    title.type("Chat");
    // Unchanged text must not reach rename, which in this fake would turn "Chat" into "Chat 2".
    EXPECT_TRUE(title.file->renames.isEmpty());
    EXPECT_EQ(title.label->text(), "Chat");
    EXPECT_FALSE(title.label->isHidden());
    EXPECT_FALSE(title.renameButton->isHidden());
}

TEST(SharedViewsTests, OpensOnlyTrustedSchemesWithoutAsking) {
    struct Case {
        const char* text;
        // The answer given to the question; it matters only in the rows where asked is true.
        bool agree;
        UrlOpener::Outcome outcome;
        bool asked;
        bool opened;
    };
    using enum UrlOpener::Outcome;
    // The web and mail schemes open without a question, in upper case too. For file and ssh the
    // user is asked, and the answer decides between declined and opened. A scheme with a handler
    // of its own goes there, with no question and nothing opened.
    const Case cases[] = {
        {"https://example.com/a?b=c", false, opened, false, true},
        {"http://127.0.0.1:8080/", false, opened, false, true},
        {"mailto:someone@example.com", false, opened, false, true},
        {"HTTPS://EXAMPLE.COM", false, opened, false, true},
        {"file:///etc/passwd", false, declined, true, false},
        {"ssh://host", true, opened, true, true},
        {"quillmar-file://open?name=Plans", false, handled, false, false},
        {"not a url", false, notAURL, false, false},
        {"relative/path", false, notAURL, false, false},
        {"", false, notAURL, false, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        // This local and the next hide the enumerators of the same names, which is why the last
        // check spells out UrlOpener::Outcome::handled.
        bool opened = false;
        bool handled = false;
        UrlOpener opener([&](const QUrl&) { opened = true; },
                         [&](const QUrl&) {
                             asked = true;
                             return c.agree;
                         });
        opener.setSchemeHandler("quillmar-file", [&](const QUrl&) { handled = true; });
        EXPECT_EQ(opener.open(c.text), c.outcome) << c.text;
        EXPECT_EQ(asked, c.asked) << c.text;
        EXPECT_EQ(opened, c.opened) << c.text;
        EXPECT_EQ(handled, c.outcome == UrlOpener::Outcome::handled) << c.text;
    }
}

TEST(SharedViewsTests, AlertShowsTextsWithOneOKButton) {
    QString shownText;
    QString shownInformative;
    QStringList buttons;
    // showAlert blocks until the box is closed, so the inspection is queued beforehand and runs
    // inside the box's event loop. Its click at the end is what lets showAlert return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownInformative = box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
        }
        box->buttons().constFirst()->click();
    });
    showAlert("Unable to Save File", "The disk is full.");
    EXPECT_EQ(shownText, "Unable to Save File");
    EXPECT_EQ(shownInformative, "The disk is full.");
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST(SharedViewsTests, TextBoxPaintsThemedFillAndBorder) {
    TextBoxView box;
    box.resize(80, 40);
    const QImage image = render(&box);
    const ThemeService& service = ThemeService::shared();
    EXPECT_EQ(image.pixelColor(40, 20).rgb(), service.color(ThemeColorKey::controlColor).rgb());
    EXPECT_EQ(image.pixelColor(40, 0).rgb(),
              service.color(ThemeColorKey::controlBorderColor).rgb());
    // The corner pixel lies outside the rounded outline, so it has to stay clear.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(SharedViewsTests, ScrollViewsLetTheBackgroundThrough) {
    NoBaseFillAndPocketScrollView scroll;
    auto* content = new QWidget;
    // Switched on deliberately, to give the scroll view something to undo.
    content->setAutoFillBackground(true);
    scroll.setWidget(content);
    scroll.resize(100, 100);
    scroll.show();
    // The content may be changed only after setWidget has returned, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !content->autoFillBackground(); }));
    EXPECT_FALSE(scroll.viewport()->autoFillBackground());
}

// Opens up the protected initStyleOption, so a test can read the state the field would pass to the
// style.
class FocusProbe : public NoFocusRingTextField {
public:
    QStyle::State state() const {
        QStyleOptionFrame option;
        initStyleOption(&option);
        return option.state;
    }
};

TEST(SharedViewsTests, FieldsDrawNoFocusRingWhileFocused) {
    QWidget window;
    auto* field = new FocusProbe;
    field->setParent(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Without real focus the check below would pass for the wrong reason.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_FALSE(field->state() & QStyle::State_HasFocus);
    EXPECT_EQ(NoFocusRingSecureTextField().echoMode(), QLineEdit::Password);
}

TEST(SharedViewsTests, DraggingTheButtonMovesTheWindow) {
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* button = new DraggableButton(&window);
    button->setGeometry(0, 0, 80, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::hangGuardMs));
    // Read once the window is exposed, because the window system may have placed it elsewhere than
    // asked.
    const QPoint before = window.pos();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(button, QPoint(40, 30));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 30));
    // From (10, 10) to (40, 30) the pointer travels (30, 20), and the window must move by the same
    // amount.
    EXPECT_TRUE(test::waitUntil([&] { return window.pos() == before + QPoint(30, 20); }))
        << window.pos().x() << "," << window.pos().y();
}

} // namespace
} // namespace quillmar
