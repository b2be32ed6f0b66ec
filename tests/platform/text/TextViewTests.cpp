#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "platform/text/TextViewDelegate.h"
#include "platform/text/UndoManager.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

// Text with a caret "|" or a selection "[...]" (anchor at "[", head at "]",
// or the other way round with "]...[" for a backward selection).
struct Marked {
    QString text;
    std::int64_t anchor = 0;
    std::int64_t head = 0;
};

Marked parse(QString marked) {
    Marked result;
    const qsizetype caret = marked.indexOf(u'|');
    if (caret >= 0) {
        marked.remove(caret, 1);
        result.anchor = result.head = caret;
    } else {
        const qsizetype open = marked.indexOf(u'[');
        marked.remove(open, 1);
        const qsizetype close = marked.indexOf(u']');
        marked.remove(close, 1);
        result.anchor = open;
        result.head = close;
    }
    result.text = marked;
    return result;
}

QString show(const TextView& view) {
    QString text = view.string();
    const Range selection = view.selectedRange();
    if (selection.isEmpty())
        return text.insert(selection.location, u'|');
    text.insert(selection.end(), u']');
    return text.insert(selection.location, u'[');
}

class ViewFixture : public testing::Test {
protected:
    void SetUp() override {
        view.setTypingAttributes(Attributes{{AttributeName::Font, testFont()}});
        view.layoutManager()->setDefaultFont(testFont());
        view.resize(400, 300);
        view.show();
    }
    void load(const QString& marked) {
        const Marked parsed = parse(marked);
        view.setString(parsed.text);
        view.setSelectedRange(Range(parsed.anchor, 0));
        if (parsed.anchor != parsed.head) {
            const bool forward = parsed.head > parsed.anchor;
            while (view.selectedRange().length != std::abs(parsed.head - parsed.anchor))
                view.doCommand(forward ? "moveForwardAndModifySelection"
                                       : "moveBackwardAndModifySelection");
        }
    }
    TextView view;
};

struct CommandCase {
    const char* name;
    const char16_t* before;
    std::vector<const char*> commands;
    const char16_t* after;
};

} // namespace

TEST_F(ViewFixture, RunsTheStandardCommands) {
    const std::vector<CommandCase> cases = {
        {"right", u"a|bc", {"moveRight"}, u"ab|c"},
        {"left at start", u"|abc", {"moveLeft"}, u"|abc"},
        {"right over a surrogate pair", u"a|\U0001F600b", {"moveRight"}, u"a\U0001F600|b"},
        {"left collapses a selection", u"a[bc]d", {"moveLeft"}, u"a|bcd"},
        {"right collapses a selection", u"a[bc]d", {"moveRight"}, u"abc|d"},
        {"shift-right then shift-left shrinks",
         u"a|bcd",
         {"moveRightAndModifySelection", "moveRightAndModifySelection",
          "moveLeftAndModifySelection"},
         u"a[b]cd"},
        {"shift-left past the anchor",
         u"ab|cd",
         {"moveRightAndModifySelection", "moveLeftAndModifySelection",
          "moveLeftAndModifySelection"},
         u"a[b]cd"},
        {"word right", u"|hello world", {"moveWordRight"}, u"hello| world"},
        {"word right twice", u"|hello world", {"moveWordRight", "moveWordRight"}, u"hello world|"},
        {"word left", u"hello wor|ld", {"moveWordLeft"}, u"hello |world"},
        {"word extend", u"|hello world", {"moveWordRightAndModifySelection"}, u"[hello] world"},
        {"backspace removes an emoji", u"a\U0001F600|b", {"deleteBackward"}, u"a|b"},
        {"backspace removes a cluster", u"xe\u0301|", {"deleteBackward"}, u"x|"},
        {"backspace removes a family",
         u"a\U0001F468\u200D\U0001F469\u200D\U0001F467|",
         {"deleteBackward"},
         u"a|"},
        {"backspace removes CR LF", u"a\r\n|b", {"deleteBackward"}, u"a|b"},
        {"delete forward", u"a|\U0001F600b", {"deleteForward"}, u"a|b"},
        {"backspace a selection", u"a[bc]d", {"deleteBackward"}, u"a|d"},
        {"decompose", u"xe\u0301|", {"deleteBackwardByDecomposingPreviousCharacter"}, u"xe|"},
        {"delete word backward", u"hello world|", {"deleteWordBackward"}, u"hello |"},
        {"delete word forward", u"|hello world", {"deleteWordForward"}, u"| world"},
        {"delete to paragraph end", u"ab|cd\nef", {"deleteToEndOfParagraph"}, u"ab|\nef"},
        {"delete the line end at paragraph end", u"ab|\nef", {"deleteToEndOfParagraph"}, u"ab|ef"},
        {"delete to paragraph start", u"ab\ncd|ef", {"deleteToBeginningOfParagraph"}, u"ab\n|ef"},
        {"delete to line end", u"a|bc\nd", {"deleteToEndOfLine"}, u"a|\nd"},
        {"delete to line start", u"ab\nc|d", {"deleteToBeginningOfLine"}, u"ab\n|d"},
        {"paragraph start", u"ab\ncd|ef", {"moveToBeginningOfParagraph"}, u"ab\n|cdef"},
        {"paragraph end", u"ab\nc|def\ngh", {"moveToEndOfParagraph"}, u"ab\ncdef|\ngh"},
        {"line end", u"ab\nc|d", {"moveToEndOfLine"}, u"ab\ncd|"},
        {"line start", u"ab\nc|d", {"moveToBeginningOfLine"}, u"ab\n|cd"},
        {"down keeps the goal column through a short line",
         u"abcd|ef\nab\nabcdef",
         {"moveDown", "moveDown"},
         u"abcdef\nab\nabcd|ef"},
        {"down then up",
         u"abcd|ef\nab\nabcdef",
         {"moveDown", "moveDown", "moveUp", "moveUp"},
         u"abcd|ef\nab\nabcdef"},
        {"up on the first line", u"ab|c\nd", {"moveUp"}, u"|abc\nd"},
        {"down on the last line", u"a\nb|cd", {"moveDown"}, u"a\nbcd|"},
        {"down extends", u"a|b\ncd", {"moveDownAndModifySelection"}, u"a[b\nc]d"},
        {"document start", u"ab\nc|d", {"moveToBeginningOfDocument"}, u"|ab\ncd"},
        {"document end extends",
         u"a|b\ncd",
         {"moveToEndOfDocumentAndModifySelection"},
         u"a[b\ncd]"},
        {"paragraph forward extends",
         u"|ab\ncd",
         {"moveParagraphForwardAndModifySelection"},
         u"[ab]\ncd"},
        {"paragraph forward twice",
         u"|ab\ncd",
         {"moveParagraphForwardAndModifySelection", "moveParagraphForwardAndModifySelection"},
         u"[ab\ncd]"},
        {"paragraph backward extends",
         u"ab\ncd|",
         {"moveParagraphBackwardAndModifySelection"},
         u"ab\n[cd]"},
        {"select all", u"ab|c", {"selectAll"}, u"[abc]"},
        {"select word", u"hel|lo world", {"selectWord"}, u"[hello] world"},
        {"newline", u"ab|c", {"insertNewline"}, u"ab\n|c"},
        {"line break", u"ab|c", {"insertLineBreak"}, u"ab\u2028|c"},
        {"tab", u"a|b", {"insertTab"}, u"a\t|b"},
        {"transpose", u"ab|cd", {"transpose"}, u"acb|d"},
        {"transpose at the end", u"abc|", {"transpose"}, u"acb|"},
        {"uppercase word", u"|hello world", {"uppercaseWord"}, u"HELLO| world"},
        {"lowercase selection", u"[HeLLo]", {"lowercaseWord"}, u"[hello]"},
        {"capitalize selection", u"[hello wORLD]", {"capitalizeWord"}, u"[Hello World]"},
        {"cut then paste", u"a[bc]d", {"cut", "moveRight", "paste"}, u"adbc|"},
    };
    for (const CommandCase& c : cases) {
        load(QString::fromUtf16(c.before));
        for (const char* command : c.commands)
            ASSERT_TRUE(view.doCommand(QString::fromLatin1(command))) << c.name << ": " << command;
        EXPECT_EQ(show(view), QString::fromUtf16(c.after)) << c.name;
    }
}

TEST_F(ViewFixture, TypingIsOneUndoStepPerBurst) {
    view.setString(QString());
    for (const char* key : {"a", "b", "c"}) {
        QTest::keyClicks(&view, key);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.string(), "abc");
    view.doCommand("moveLeft");
    QTest::keyClicks(&view, "X");
    QCoreApplication::processEvents();
    EXPECT_EQ(show(view), "abX|c");
    view.doCommand("undo");
    EXPECT_EQ(show(view), "ab|c");
    view.doCommand("undo");
    EXPECT_EQ(show(view), "|");
    view.doCommand("redo");
    EXPECT_EQ(view.string(), "abc");
}

TEST_F(ViewFixture, UndoOfAPasteRestoresTextAndSelection) {
    load("a[bc]d");
    QGuiApplication::clipboard()->setText("XYZ");
    view.doCommand("paste");
    EXPECT_EQ(show(view), "aXYZ|d");
    view.doCommand("undo");
    EXPECT_EQ(show(view), "a[bc]d");
    view.doCommand("redo");
    EXPECT_EQ(view.string(), "aXYZd");
}

namespace {

struct Refusing : TextViewDelegate {
    int changes = 0;
    bool textViewShouldChangeText(TextView*, Range, const QString*) override { return false; }
    void textDidChange(TextView*) override { ++changes; }
};

} // namespace

TEST_F(ViewFixture, DelegateRefusalBlocksTheChangeAndItsNotification) {
    load("ab|c");
    Refusing delegate;
    int notifications = 0;
    QObject::connect(&view, &TextView::textDidChange, [&] { ++notifications; });
    view.setDelegate(&delegate);
    QTest::keyClicks(&view, "x");
    view.doCommand("deleteBackward");
    view.setDelegate(nullptr);
    EXPECT_EQ(show(view), "ab|c");
    EXPECT_EQ(delegate.changes, 0);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(view.undoManager()->canUndo());
}

TEST_F(ViewFixture, InputMethodPreeditAndCommit) {
    load("ab|c");
    QInputMethodEvent preedit(QStringLiteral("ni"),
                              {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    QCoreApplication::sendEvent(&view, &preedit);
    EXPECT_TRUE(view.hasMarkedText());
    EXPECT_EQ(view.markedRange(), Range(2, 2));
    EXPECT_EQ(view.string(), "abnic");
    EXPECT_EQ(view.selectedRange(), Range(4, 0));

    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"\u4F60"));
    QCoreApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(show(view), QString::fromUtf16(u"ab\u4F60|c"));
    QCoreApplication::processEvents();
    view.doCommand("undo");
    EXPECT_EQ(show(view), "ab|c");
    EXPECT_FALSE(view.undoManager()->canUndo());
}

TEST_F(ViewFixture, MouseClicksPlaceTheCaretAndSelectWordsAndParagraphs) {
    load("|hello world\nsecond line");
    const auto pointOf = [&](std::int64_t index) {
        const QRectF box =
            view.layoutManager()->boundingRectForGlyphRange(Range(index, 1), view.textContainer());
        return (box.center() + view.textContainerOrigin()).toPoint();
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(7) - QPoint(2, 0));
    EXPECT_EQ(view.selectedRange(), Range(7, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      pointOf(2) - QPoint(2, 0));
    EXPECT_EQ(view.selectedRange(), Range::fromBounds(2, 7));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pointOf(14));
    EXPECT_EQ(view.selectedRange(), Range(12, 6));
}

TEST(TextViewSelection, NormalizesRanges) {
    struct Case {
        const char* name;
        std::vector<Range> given;
        std::vector<Range> expected;
    };
    const std::vector<Case> cases = {
        {"sorted and merged", {Range(5, 3), Range(0, 2), Range(6, 4)}, {Range(0, 2), Range(5, 5)}},
        {"touching ranges merge", {Range(0, 2), Range(2, 2)}, {Range(0, 4)}},
        {"empty ranges drop beside others", {Range(3, 0), Range(5, 1)}, {Range(5, 1)}},
        {"the first empty range survives", {Range(7, 0), Range(2, 0)}, {Range(7, 0)}},
        {"clipped to the text", {Range(8, 10)}, {Range(8, 2)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextView::normalizedRanges(c.given, 10), c.expected) << c.name;
}

TEST_F(ViewFixture, DropsInsertTextAndFileAddresses) {
    load("hello world|");
    const auto dropAt = [&](std::int64_t index, QMimeData* data) {
        const QRectF caret =
            view.layoutManager()->boundingRectForGlyphRange(Range(index, 0), view.textContainer());
        const QPointF point = caret.center() + view.textContainerOrigin();
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        return drop.isAccepted();
    };
    QMimeData text;
    text.setText("big ");
    EXPECT_TRUE(dropAt(6, &text));
    EXPECT_EQ(show(view), "hello [big ]world");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    EXPECT_TRUE(dropAt(0, &files));
    EXPECT_EQ(show(view), "[/tmp/a.png]hello big world");
    QCoreApplication::processEvents();
    view.doCommand("undo");
    EXPECT_EQ(view.string(), "hello big world");
}

TEST_F(ViewFixture, HostedWidgetsScrollWithTheText) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    view.setString(text);
    QWidget badge;
    view.addSubview(&badge, QRectF(10, 500, 40, 20));
    EXPECT_EQ(badge.parentWidget(), view.viewport());
    EXPECT_EQ(badge.geometry(), QRect(10, 500, 40, 20));
    view.scrollToPoint(QPointF(0, 300));
    ASSERT_EQ(view.documentVisibleRect().top(), 300) << view.documentHeight();
    EXPECT_EQ(badge.geometry(), QRect(10, 200, 40, 20));
    view.setSubviewFrame(&badge, QRectF(20, 400, 40, 20));
    EXPECT_EQ(badge.geometry(), QRect(20, 100, 40, 20));
    view.removeSubview(&badge);
    EXPECT_EQ(badge.parentWidget(), nullptr);
}

TEST_F(ViewFixture, LinksShowInTheLinkTextAttributes) {
    view.setString("see the link here");
    (void)view.textStorage()->addAttribute(AttributeName::Link, QUrl("https://example.org"),
                                           Range(8, 4));
    view.setLinkTextAttributes(Attributes{{AttributeName::ForegroundColor, QColor(Qt::red)}});
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    EXPECT_GT(red, 20);
}

TEST_F(ViewFixture, InputMethodCorrectionsReplaceTextBeforeTheCaret) {
    load("teh|");
    QInputMethodEvent correction;
    correction.setCommitString("the", -3, 3);
    QCoreApplication::sendEvent(&view, &correction);
    EXPECT_EQ(show(view), "the|");
}

namespace {

// Records every frame size the view gives itself.
class FrameRecordingView : public TextView {
public:
    std::vector<QSizeF> sizes;
    void setFrameSize(const QSizeF& size) override {
        sizes.push_back(size);
        TextView::setFrameSize(size);
    }
};

QString numberedLines(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

} // namespace

TEST(TextViewFrame, ResizesVerticallyWithItsContentThroughSetFrameSize) {
    FrameRecordingView view;
    view.setTypingAttributes(Attributes{{AttributeName::Font, testFont()}});
    view.layoutManager()->setDefaultFont(testFont());
    view.setTextContainerInset(QSizeF(5, 5));
    view.resize(400, 300);
    view.show();
    const double visible = view.viewport()->height();
    const auto scrollMaximum = [&] { return view.verticalScrollBar()->maximum(); };

    view.setString("short");
    EXPECT_EQ(view.frameSize(), QSizeF(view.viewport()->width(), visible)) << "fills the view";
    EXPECT_EQ(scrollMaximum(), 0);

    view.setString(numberedLines(100));
    const double tall = view.frameSize().height();
    EXPECT_EQ(tall, view.documentHeight());
    EXPECT_GT(tall, visible);
    ASSERT_FALSE(view.sizes.empty());
    EXPECT_EQ(view.sizes.back(), view.frameSize());
    EXPECT_EQ(scrollMaximum(), int(std::ceil(tall)) - int(visible));

    view.doCommand("moveToEndOfDocument");
    view.doCommand("insertNewline");
    EXPECT_GT(view.frameSize().height(), tall) << "a typed line grows the frame";
    EXPECT_EQ(view.sizes.back(), view.frameSize());

    view.setString("short");
    EXPECT_EQ(view.frameSize().height(), visible);
    EXPECT_EQ(scrollMaximum(), 0);

    view.resize(500, 300);
    EXPECT_EQ(view.frameSize().width(), view.viewport()->width());
    EXPECT_EQ(view.sizes.back(), view.frameSize());
    EXPECT_EQ(view.textContainer()->size().width(), view.viewport()->width() - 10);

    view.setString(numberedLines(100));
    view.setMaxSize(QSizeF(1e9, 500));
    EXPECT_EQ(view.frameSize().height(), 500);
    EXPECT_EQ(scrollMaximum(), 500 - int(visible));
}

TEST_F(ViewFixture, FindIndicatorFlashesARangeScrolledIntoView) {
    view.setString(numberedLines(200));
    view.setFindIndicatorDuration(20);
    const Range found(view.string().indexOf("line 150"), 8);
    view.showFindIndicatorForRange(found);
    EXPECT_EQ(view.findIndicatorRange(), found);
    const QRectF box = view.layoutManager()->boundingRectForGlyphRange(found, view.textContainer());
    EXPECT_TRUE(view.documentVisibleRect().contains(box.translated(view.textContainerOrigin())));

    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            yellow += c.red() > 230 && c.green() > 200 && c.blue() < 100;
        }
    }
    EXPECT_GT(yellow, 100);
    EXPECT_TRUE(test::waitUntil([&] { return view.findIndicatorRange().isNotFound(); }, 5000))
        << "the highlight goes after a moment";

    view.setFindIndicatorDuration(60'000);
    view.showFindIndicatorForRange(found);
    view.doCommand("insertNewline");
    EXPECT_TRUE(view.findIndicatorRange().isNotFound()) << "an edit takes it away";

    const int scrolled = view.verticalScrollBar()->value();
    view.showFindIndicatorForRange(Range(view.string().size() - 2, 5));
    EXPECT_TRUE(view.findIndicatorRange().isNotFound()) << "a range past the end shows nothing";
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
}

TEST_F(ViewFixture, DragSelectionScrollsOnWhileThePointerRestsPastTheBottom) {
    view.setString(numberedLines(400));
    view.setAutoscrollInterval(5);
    const std::int64_t anchor = view.characterIndexForInsertionAtPoint(QPointF(20, 10));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    const QPointF below(20, view.viewport()->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, view.viewport()->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    const int afterMove = view.verticalScrollBar()->value();
    const std::int64_t selectedAfterMove = view.selectedRange().end();
    EXPECT_GT(afterMove, 0);
    EXPECT_TRUE(
        test::waitUntil([&] { return view.verticalScrollBar()->value() >= afterMove + 300; }, 5000))
        << "no further events arrive, yet the view scrolls on";
    EXPECT_GT(view.selectedRange().end(), selectedAfterMove) << "and the selection follows";
    EXPECT_EQ(view.selectedRange().location, anchor);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below.toPoint());
}
