/*
 * Drives a text view the way a user or its owner does, through named commands, keys, the mouse,
 * drops, input method events and direct calls, and compares the resulting text, selection,
 * scrolling and pixels. Most tests share a fixture with one shown view of fixed size and font, and
 * write text and selection as one marked string: parse turns it into text and offsets, load puts
 * these into the view, and show turns the view's state back into such a string. Small subclasses
 * and delegates record what the view reports through its virtual methods and callbacks.
 */
#include "TextTestFont.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "platform/text/TextViewDelegate.h"
#include "platform/text/UndoManager.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

using test::testFont;

// Text with a caret "|" or a selection between "[" (its anchor) and "]" (its
// head, the end that moves), so "a]bc[d" is selected backwards.
struct Marked {
    QString text;
    std::int64_t anchor = 0;
    std::int64_t head = 0;
};

// The string holds either one "|" or one "[" and one "]", and the text itself can contain none of
// the three. Offsets in the result count without the markers: "a]bc[d" gives the text "abcd" with
// anchor 3 and head 1.
Marked parse(QString marked) {
    Marked result;
    const qsizetype caret = marked.indexOf(u'|');
    if (caret >= 0) {
        marked.remove(caret, 1);
        result.anchor = result.head = caret;
    } else {
        const qsizetype open = marked.indexOf(u'[');
        const qsizetype close = marked.indexOf(u']');
        // The marker that comes first does not shift itself, but it shifts the later one by one
        // place, so whichever of the two is second loses 1.
        result.anchor = open < close ? open : open - 1;
        result.head = close < open ? close : close - 1;
        // The later marker goes first, which keeps the index of the earlier one valid for the
        // second removal.
        marked.remove(std::max(open, close), 1);
        marked.remove(std::min(open, close), 1);
    }
    result.text = marked;
    return result;
}

// A text view whose selection ends the tests may read and set.
class TestView : public TextView {
public:
    using TextView::menuForEvent;
    using TextView::selectFromAnchor;
    using TextView::selectionAnchor;
    using TextView::selectionHead;
};

// The inverse of parse. For "abcd" with 1..3 selected backwards, "[" goes in at 3 and then "]" at
// 1, giving "a]bc[d". Inserting at the end first leaves the start offset valid.
QString show(const TestView& view) {
    QString text = view.string();
    const Range selection = view.selectedRange();
    // An empty selection has no direction, so it is shown as a caret and the anchor and head are
    // not consulted.
    if (selection.isEmpty())
        return text.insert(selection.location, u'|');
    const bool forward = view.selectionHead() >= view.selectionAnchor();
    text.insert(selection.end(), forward ? u']' : u'[');
    return text.insert(selection.location, forward ? u'[' : u']');
}

// GoogleTest makes a new fixture for each test, so neither text nor undo history nor a changed
// setting carries over. The clipboard belongs to the application and does carry over.
class ViewFixture : public testing::Test {
protected:
    void SetUp() override {
        // The font goes into the typing attributes and also into the layout manager's default, so
        // that text with a font attribute and text without one are measured alike.
        view.setTypingAttributes(Attributes{{AttributeName::Font, testFont()}});
        view.layoutManager()->setDefaultFont(testFont());
        // Tests of wrapping and scrolling count on this size: their texts are chosen to be wider
        // or taller than it.
        view.resize(400, 300);
        view.show();
    }
    // The text is set before the selection because the parsed offsets refer to the text without
    // its markers.
    void load(const QString& marked) {
        const Marked parsed = parse(marked);
        view.setString(parsed.text);
        view.selectFromAnchor(parsed.anchor, parsed.head);
    }
    TestView view;
};

// One row of the command table. The commands run in order on the same view, so a row can show what
// one command leaves behind for the next, such as a clipboard, an undo step or the column that
// vertical moves aim for.
struct CommandCase {
    const char* name;
    const char16_t* before;
    std::vector<const char*> commands;
    const char16_t* after;
};

} // namespace

// Every standard command by name on a small text; the page and scroll
// commands, which depend on the view's height, have a table of their own.
TEST_F(ViewFixture, RunsTheStandardCommands) {
    QGuiApplication::clipboard()->clear();
    // In the row about the goal column the caret starts at column 4 and the middle line has only
    // two characters. The second moveDown must return to column 4, so the view has to remember the
    // column across moves and not take it from where the caret landed. In "transpose", "ab|cd"
    // becomes "acb|d": the characters on both sides of the caret swap and the caret steps over
    // them, while at the end of the text the last two swap.
    const std::vector<CommandCase> cases = {
        // Moving by characters, words, lines, paragraphs and the document.
        {"right", u"a|bc", {"moveRight"}, u"ab|c"},
        {"left at start", u"|abc", {"moveLeft"}, u"|abc"},
        {"right over a surrogate pair", u"a|\U0001F600b", {"moveRight"}, u"a\U0001F600|b"},
        {"left collapses a selection", u"a[bc]d", {"moveLeft"}, u"a|bcd"},
        {"right collapses a selection", u"a[bc]d", {"moveRight"}, u"abc|d"},
        {"forward", u"ab|c", {"moveForward"}, u"abc|"},
        {"backward over a cluster", u"xe\u0301|y", {"moveBackward"}, u"x|e\u0301y"},
        {"word right", u"|hello world", {"moveWordRight"}, u"hello| world"},
        {"word right twice", u"|hello world", {"moveWordRight", "moveWordRight"}, u"hello world|"},
        {"word left", u"hello wor|ld", {"moveWordLeft"}, u"hello |world"},
        {"word forward", u"one |two three", {"moveWordForward"}, u"one two| three"},
        {"word backward", u"one two| three", {"moveWordBackward"}, u"one |two three"},
        {"line start", u"ab\nc|d", {"moveToBeginningOfLine"}, u"ab\n|cd"},
        {"line end", u"ab\nc|d", {"moveToEndOfLine"}, u"ab\ncd|"},
        {"left end of line", u"ab\nc|d", {"moveToLeftEndOfLine"}, u"ab\n|cd"},
        {"right end of line", u"ab\nc|d\ne", {"moveToRightEndOfLine"}, u"ab\ncd|\ne"},
        {"paragraph start", u"ab\ncd|ef", {"moveToBeginningOfParagraph"}, u"ab\n|cdef"},
        {"paragraph end", u"ab\nc|def\ngh", {"moveToEndOfParagraph"}, u"ab\ncdef|\ngh"},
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
        {"document start", u"ab\nc|d", {"moveToBeginningOfDocument"}, u"|ab\ncd"},
        {"document end", u"a|b\ncd", {"moveToEndOfDocument"}, u"ab\ncd|"},

        // Extending the selection at its moving end.
        {"shift-right then shift-left shrinks",
         u"a|bcd",
         {"moveRightAndModifySelection", "moveRightAndModifySelection",
          "moveLeftAndModifySelection"},
         u"a[b]cd"},
        {"shift-left past the anchor",
         u"ab|cd",
         {"moveRightAndModifySelection", "moveLeftAndModifySelection",
          "moveLeftAndModifySelection"},
         u"a]b[cd"},
        {"forward extends",
         u"a|bcd",
         {"moveForwardAndModifySelection", "moveForwardAndModifySelection"},
         u"a[bc]d"},
        {"backward extends",
         u"abc|d",
         {"moveBackwardAndModifySelection", "moveBackwardAndModifySelection"},
         u"a]bc[d"},
        {"word right extends",
         u"|hello world",
         {"moveWordRightAndModifySelection"},
         u"[hello] world"},
        {"word left extends",
         u"hello world|",
         {"moveWordLeftAndModifySelection"},
         u"hello ]world["},
        {"word forward extends",
         u"one |two three",
         {"moveWordForwardAndModifySelection"},
         u"one [two] three"},
        {"word backward extends",
         u"one two| three",
         {"moveWordBackwardAndModifySelection"},
         u"one ]two[ three"},
        {"up extends", u"ab\ncd|", {"moveUpAndModifySelection"}, u"ab]\ncd["},
        {"down extends", u"a|b\ncd", {"moveDownAndModifySelection"}, u"a[b\nc]d"},
        {"line start extends",
         u"ab\ncd|ef",
         {"moveToBeginningOfLineAndModifySelection"},
         u"ab\n]cd[ef"},
        {"line end extends",
         u"ab\nc|def\ng",
         {"moveToEndOfLineAndModifySelection"},
         u"ab\nc[def]\ng"},
        {"left end of line extends",
         u"ab\ncd|ef",
         {"moveToLeftEndOfLineAndModifySelection"},
         u"ab\n]cd[ef"},
        {"right end of line extends",
         u"ab\nc|def\ng",
         {"moveToRightEndOfLineAndModifySelection"},
         u"ab\nc[def]\ng"},
        {"paragraph start extends",
         u"ab\ncd|ef",
         {"moveToBeginningOfParagraphAndModifySelection"},
         u"ab\n]cd[ef"},
        {"paragraph end extends",
         u"ab\nc|def\ng",
         {"moveToEndOfParagraphAndModifySelection"},
         u"ab\nc[def]\ng"},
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
         u"ab\n]cd["},
        {"document start extends",
         u"ab\nc|d",
         {"moveToBeginningOfDocumentAndModifySelection"},
         u"]ab\nc[d"},
        {"document end extends",
         u"a|b\ncd",
         {"moveToEndOfDocumentAndModifySelection"},
         u"a[b\ncd]"},

        // Selecting.
        {"select all", u"ab|c", {"selectAll"}, u"[abc]"},
        {"select word", u"hel|lo world", {"selectWord"}, u"[hello] world"},
        {"select paragraph", u"ab\nc|d\nef", {"selectParagraph"}, u"ab\n[cd\n]ef"},

        // Inserting.
        {"newline", u"ab|c", {"insertNewline"}, u"ab\n|c"},
        {"newline over a selection", u"a[bc]d", {"insertNewline"}, u"a\n|d"},
        {"paragraph separator", u"ab|c", {"insertParagraphSeparator"}, u"ab\n|c"},
        {"line break", u"ab|c", {"insertLineBreak"}, u"ab\u2028|c"},
        {"container break", u"ab|c", {"insertContainerBreak"}, u"ab\u000C|c"},
        {"tab", u"a|b", {"insertTab"}, u"a\t|b"},
        {"tab ignoring the field editor", u"a|b", {"insertTabIgnoringFieldEditor"}, u"a\t|b"},
        {"backtab does nothing in a text", u"\ta|b", {"insertBacktab"}, u"\ta|b"},
        {"single quote", u"a|b", {"insertSingleQuoteIgnoringSubstitution"}, u"a'|b"},
        {"double quote", u"a|b", {"insertDoubleQuoteIgnoringSubstitution"}, u"a\"|b"},
        {"transpose", u"ab|cd", {"transpose"}, u"acb|d"},
        {"transpose at the end", u"abc|", {"transpose"}, u"acb|"},
        {"uppercase word", u"|hello world", {"uppercaseWord"}, u"HELLO| world"},
        {"lowercase selection", u"[HeLLo]", {"lowercaseWord"}, u"[hello]"},
        {"capitalize selection", u"[hello wORLD]", {"capitalizeWord"}, u"[Hello World]"},

        // Deleting.
        {"backspace removes an emoji", u"a\U0001F600|b", {"deleteBackward"}, u"a|b"},
        {"backspace removes a cluster", u"xe\u0301|", {"deleteBackward"}, u"x|"},
        {"backspace removes a family",
         u"a\U0001F468\u200D\U0001F469\u200D\U0001F467|",
         {"deleteBackward"},
         u"a|"},
        {"backspace removes CR LF", u"a\r\n|b", {"deleteBackward"}, u"a|b"},
        {"backspace a selection", u"a[bc]d", {"deleteBackward"}, u"a|d"},
        {"delete forward", u"a|\U0001F600b", {"deleteForward"}, u"a|b"},
        {"delete forward at the end", u"ab|", {"deleteForward"}, u"ab|"},
        {"delete the selection", u"a[bc]d", {"delete"}, u"a|d"},
        {"delete without a selection", u"a|b", {"delete"}, u"a|b"},
        {"decompose", u"xe\u0301|", {"deleteBackwardByDecomposingPreviousCharacter"}, u"xe|"},
        {"delete word backward", u"hello world|", {"deleteWordBackward"}, u"hello |"},
        {"delete word forward", u"|hello world", {"deleteWordForward"}, u"| world"},
        {"delete to paragraph end", u"ab|cd\nef", {"deleteToEndOfParagraph"}, u"ab|\nef"},
        {"delete the line end at paragraph end", u"ab|\nef", {"deleteToEndOfParagraph"}, u"ab|ef"},
        {"delete to paragraph start", u"ab\ncd|ef", {"deleteToBeginningOfParagraph"}, u"ab\n|ef"},
        {"delete to line end", u"a|bc\nd", {"deleteToEndOfLine"}, u"a|\nd"},
        {"delete to line start", u"ab\nc|d", {"deleteToBeginningOfLine"}, u"ab\n|d"},

        // The clipboard, cancelling and undo.
        {"cut then paste", u"a[bc]d", {"cut", "moveRight", "paste"}, u"adbc|"},
        {"copy then paste", u"a[bc]d", {"copy", "moveToEndOfDocument", "paste"}, u"abcdbc|"},
        {"paste with an empty clipboard", u"a|b", {"paste"}, u"a|b"},
        {"cancel keeps the selection", u"a[bc]d", {"cancelOperation"}, u"a[bc]d"},
        {"undo", u"ab|c", {"deleteBackward", "undo"}, u"ab|c"},
        {"redo", u"ab|c", {"deleteBackward", "undo", "redo"}, u"a|c"},
    };
    for (const CommandCase& c : cases) {
        // Rows that cut or copy leave text on the clipboard, and the row that pastes with an empty
        // clipboard would then insert it.
        QGuiApplication::clipboard()->clear();
        load(QString::fromUtf16(c.before));
        // Checks the starting state first, so that a mistake in a row's markers or in loading
        // stops here and is not blamed on a command.
        ASSERT_EQ(show(view), QString::fromUtf16(c.before)) << c.name;
        for (const char* command : c.commands)
            ASSERT_TRUE(view.doCommand(QString::fromLatin1(command))) << c.name << ": " << command;
        // Comparing the marked strings checks the text, the selection and its direction in one go.
        EXPECT_EQ(show(view), QString::fromUtf16(c.after)) << c.name;
    }
}

// The page and scroll commands on a text of many equal lines: a page move
// takes the caret about a page (the visible height less a tenth) up or down
// at its column and scrolls by a page; the scroll commands leave the
// selection alone.
TEST_F(ViewFixture, RunsThePageAndScrollCommands) {
    QString text;
    // Padding the number to three digits makes each line the same length: eight characters and a
    // newline, the 9 used below.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i, 3, 10, QChar(u'0'));
    const std::int64_t lineLength = 9;
    // Offset 1354, just after the word "line" on the line numbered 150. The other starting caret,
    // 4, is at the same column on the first line, so there is room to page in the direction each
    // row takes.
    const std::int64_t middle = 150 * lineLength + 4;
    struct Case {
        const char* name;
        const char* command;
        std::int64_t caret;
        int pages;        // how far the head moves, in pages
        bool extends;     // the anchor stays
        int scrollPages;  // how far the view scrolls, in pages
        int scrollTo = 0; // or where it ends: -1 the top, 1 the bottom
    };
    const std::vector<Case> cases = {
        {"page down", "pageDown", 4, 1, false, 1},
        {"page up", "pageUp", middle, -1, false, -1},
        {"page down extends", "pageDownAndModifySelection", 4, 1, true, 1},
        {"page up extends", "pageUpAndModifySelection", middle, -1, true, -1},
        {"scroll page down", "scrollPageDown", 4, 0, false, 1},
        {"scroll page up", "scrollPageUp", middle, 0, false, -1},
        {"scroll to the end", "scrollToEndOfDocument", 4, 0, false, 0, 1},
        {"scroll to the start", "scrollToBeginningOfDocument", middle, 0, false, 0, -1},
    };
    view.setString(text);
    LayoutManager& manager = *view.layoutManager();
    // Taken from the view and not worked out here, so the expected distances follow the view's own
    // idea of a page.
    const double page = view.verticalPageScroll();
    // A page is seldom a whole number of lines, and the caret can only land on a line, so one line
    // height is the tolerance for how far it moves.
    const double lineHeight = manager.boundingRectForGlyphRange(Range(0, 0), nullptr).height();
    QScrollBar& bar = *view.verticalScrollBar();
    for (const Case& c : cases) {
        view.selectFromAnchor(c.caret, c.caret);
        // These rectangles are in layout coordinates, which scrolling does not change, so before
        // and after can be compared directly.
        const QRectF before = manager.boundingRectForGlyphRange(Range(c.caret, 0), nullptr);
        // The caret in view, a little below the top.
        const int scrollBefore = c.caret == middle ? int(before.top()) - 100 : 0;
        // The bar is set after the selection is made, so each row starts from a known scroll
        // position.
        bar.setValue(scrollBefore);
        ASSERT_TRUE(view.doCommand(QString::fromLatin1(c.command))) << c.name;
        const QRectF after =
            manager.boundingRectForGlyphRange(Range(view.selectionHead(), 0), nullptr);
        EXPECT_NEAR(after.top() - before.top(), c.pages * page, lineHeight) << c.name;
        // Exact equality holds because each line begins with the same letters, which puts column 4
        // at the same x on all of them.
        EXPECT_EQ(after.x(), before.x()) << c.name << ": the column stays";
        // The anchor stays when the selection is extended and when a command only scrolls. A plain
        // page move takes the anchor along, leaving a caret at the head.
        EXPECT_EQ(view.selectionAnchor(),
                  c.extends || c.pages == 0 ? c.caret : view.selectionHead())
            << c.name;
        if (c.scrollTo != 0)
            EXPECT_EQ(bar.value(), c.scrollTo < 0 ? 0 : bar.maximum()) << c.name;
        else
            EXPECT_EQ(bar.value(), scrollBefore + c.scrollPages * int(page)) << c.name;
    }
}

namespace {

// Takes every command in the view's place and remembers its name.
struct CommandRecorder : TextViewDelegate {
    QStringList commands;
    // Returning true tells the view that the command is dealt with, so it does not run it itself.
    // That is why the text and caret are still untouched after the whole table of keys.
    bool textViewDoCommand(TextView*, const QString& name) override {
        commands.append(name);
        return true;
    }
};

} // namespace

TEST_F(ViewFixture, KeysRunTheCommandsOfTheirNames) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    };
    // Shift makes a difference to movement keys, where it extends the selection, but not to
    // Backspace. Return and the keypad's Enter run the same command, the latter arriving with the
    // keypad modifier set.
    const std::vector<Case> cases = {
        {Qt::Key_Right, Qt::NoModifier, "moveRight"},
        {Qt::Key_Left, Qt::NoModifier, "moveLeft"},
        {Qt::Key_Right, Qt::ShiftModifier, "moveRightAndModifySelection"},
        {Qt::Key_Right, Qt::ControlModifier, "moveWordRight"},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "moveWordLeftAndModifySelection"},
        {Qt::Key_Up, Qt::NoModifier, "moveUp"},
        {Qt::Key_Down, Qt::ShiftModifier, "moveDownAndModifySelection"},
        {Qt::Key_Home, Qt::NoModifier, "moveToBeginningOfLine"},
        {Qt::Key_End, Qt::ShiftModifier, "moveToEndOfLineAndModifySelection"},
        {Qt::Key_Home, Qt::ControlModifier, "moveToBeginningOfDocument"},
        {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier,
         "moveToEndOfDocumentAndModifySelection"},
        {Qt::Key_PageDown, Qt::NoModifier, "pageDown"},
        {Qt::Key_PageUp, Qt::ShiftModifier, "pageUpAndModifySelection"},
        {Qt::Key_Backspace, Qt::NoModifier, "deleteBackward"},
        {Qt::Key_Backspace, Qt::ShiftModifier, "deleteBackward"},
        {Qt::Key_Backspace, Qt::ControlModifier, "deleteWordBackward"},
        {Qt::Key_Delete, Qt::NoModifier, "deleteForward"},
        {Qt::Key_Delete, Qt::ControlModifier, "deleteWordForward"},
        {Qt::Key_Return, Qt::NoModifier, "insertNewline"},
        {Qt::Key_Enter, Qt::KeypadModifier, "insertNewline"},
        {Qt::Key_Tab, Qt::NoModifier, "insertTab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "insertBacktab"},
        {Qt::Key_Escape, Qt::NoModifier, "cancelOperation"},
        {Qt::Key_A, Qt::ControlModifier, "selectAll"},
        {Qt::Key_C, Qt::ControlModifier, "copy"},
        {Qt::Key_X, Qt::ControlModifier, "cut"},
        {Qt::Key_V, Qt::ControlModifier, "paste"},
        {Qt::Key_Z, Qt::ControlModifier, "undo"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "redo"},
    };
    load("ab|c");
    view.setFocus();
    CommandRecorder recorder;
    view.setDelegate(&recorder);
    for (const Case& c : cases) {
        // Emptied before each key, so the joined list holds that key's commands alone. A key that
        // ran two commands would give "a,b" and one that ran none an empty string, and both fail
        // the comparison.
        recorder.commands.clear();
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(recorder.commands.join(u','), QString::fromLatin1(c.command))
            << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
    // The recorder is a local and the view outlives it, so the pointer is taken back here. The
    // checks that follow also need commands to reach the view again.
    view.setDelegate(nullptr);
    EXPECT_EQ(show(view), "ab|c") << "the recorder took every command";
    EXPECT_FALSE(view.doCommand("noSuchCommand")) << "a command the view does not know";
    // Indenting is reachable by name for the views that indent; this one has none.
    EXPECT_TRUE(TextView::isKnownCommand("indent"));
    // True means that the name is known, not that anything happened: the text and caret are the
    // same afterwards.
    EXPECT_TRUE(view.doCommand("indent"));
    EXPECT_EQ(show(view), "ab|c");
}

namespace {

// Records every report of a selection moved by an edit.
class EditMoveRecordingView : public TestView {
public:
    struct Move {
        Range edited;
        std::int64_t changeInLength;
        std::vector<Range> selection;
    };
    std::vector<Move> moves;

protected:
    // Reads the selection during the call and stores it with the edit, so a test can tell whether
    // the view had already moved it when it made the report.
    void selectionDidMoveWithEdit(Range edited, std::int64_t changeInLength) override {
        moves.push_back({edited, changeInLength, selectedRanges()});
    }
};

} // namespace

// "world" is selected at 6..11. Replacing the five characters before it with two moves it by -3 to
// 3..8, and the edited range is given in the new text, as 0..2. Undo is an edit too: it is
// reported with +3 and brings the selection back to 6..11.
TEST(TextViewSelection, EditsFromOutsideReportTheSelectionTheyMoved) {
    EditMoveRecordingView view;
    view.setString("hello world");
    view.setSelectedRange(Range(6, 5));
    // Setting up the text and selection may have been reported as well, and only what follows is
    // to be counted.
    view.moves.clear();
    ASSERT_TRUE(view.replaceCharacters(Range(0, 5), "hi"));
    ASSERT_EQ(view.moves.size(), 1u);
    EXPECT_EQ(view.moves[0].edited, Range(0, 2));
    EXPECT_EQ(view.moves[0].changeInLength, -3);
    EXPECT_EQ(view.moves[0].selection, std::vector<Range>{Range(3, 5)})
        << "the selection has moved when the subclass hears of it";
    view.undoManager()->undo();
    ASSERT_EQ(view.moves.size(), 2u);
    EXPECT_EQ(view.moves[1].changeInLength, 3);
    EXPECT_EQ(view.selectedRanges(), std::vector<Range>{Range(6, 5)});
}

// The line edits before and after the view give the focus somewhere to go, so a Tab that moved the
// focus would be noticed. The three widgets become children of the window, which deletes them with
// itself.
TEST(TextViewKeys, TabAndShortcutsStayInTheTextBesideOtherWidgets) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new TestView;
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    // A window shortcut on a key the view binds must not take it from the view.
    QAction selectAllAction(&window);
    selectAllAction.setShortcut(QKeySequence::SelectAll);
    window.addAction(&selectAllAction);
    int shortcutFired = 0;
    QObject::connect(&selectAllAction, &QAction::triggered, [&] { ++shortcutFired; });
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    // Focus arrives through the event loop once the window is active, so the test waits for it;
    // keys sent earlier would prove nothing about keeping it.
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    view->setString("ab");
    view->doCommand("moveToEndOfDocument");

    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(show(*view), "ab\t|");
    // Backtab changes nothing in the text, but the view must still take it, or the focus would go
    // back to the widget before.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // Shows that the view ran its own command for the key; the count below shows that the window's
    // action did not run as well.
    EXPECT_EQ(show(*view), "[ab\t]");
    EXPECT_EQ(shortcutFired, 0);
}

TEST_F(ViewFixture, LineCommandsFollowWrappedLines) {
    const QString text = QStringLiteral("word ").repeated(60);
    view.setString(text);
    LayoutManager& manager = *view.layoutManager();
    Range firstLine;
    manager.lineFragmentRectForGlyphAtIndex(0, &firstLine);
    // The out parameter holds the characters of the first laid out line. If the whole text fitted
    // on it, the line and the paragraph would be the same and the checks below would say nothing
    // about wrapping.
    ASSERT_LT(firstLine.end(), text.size()) << "the paragraph wraps";
    const double firstTop = view.insertionPointRect().top();

    view.doCommand("moveToEndOfLine");
    // This offset is both the end of the first line and the start of the second. The offset alone
    // cannot tell which is meant, so the caret's rectangle is compared with the first line's top
    // as well.
    EXPECT_EQ(view.selectedRange(), Range(firstLine.end(), 0));
    EXPECT_EQ(view.insertionPointRect().top(), firstTop) << "the caret shows at the line's end";
    // If the view took the shared offset for the start of the second line, this command would run
    // on to that line's end.
    view.doCommand("moveToEndOfLine");
    EXPECT_EQ(view.selectedRange(), Range(firstLine.end(), 0)) << "and stays on that line";
    // Likewise, the beginning is that of the first line, 0, and not the offset where the caret
    // already is.
    view.doCommand("moveToBeginningOfLine");
    EXPECT_EQ(view.selectedRange(), Range(0, 0));

    // From column 0 the caret comes down to the second line's start, the same offset as before but
    // this time belonging to the second line. Extending to the end of the line therefore selects
    // exactly that line.
    view.doCommand("moveDown");
    Range secondLine;
    manager.lineFragmentRectForGlyphAtIndex(firstLine.end(), &secondLine);
    EXPECT_EQ(view.selectedRange(), Range(secondLine.location, 0));
    view.doCommand("moveToEndOfLineAndModifySelection");
    EXPECT_EQ(view.selectedRange(), secondLine);

    view.setSelectedRange(Range(0, 0));
    view.doCommand("deleteToEndOfLine");
    // Only the wrapped line is deleted, not the rest of the paragraph.
    EXPECT_EQ(view.string(), text.mid(firstLine.end()));
}

TEST_F(ViewFixture, OffersTheStandardContextMenu) {
    const QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // Lists the entries in order without separators and marks the disabled ones with " (off)", so
    // one comparison covers the presence, order and state of them all.
    const auto entries = [](const QMenu& menu) {
        QStringList texts;
        for (const QAction* action : menu.actions()) {
            if (!action->isSeparator())
                texts.append(action->text() + (action->isEnabled() ? "" : " (off)"));
        }
        return texts;
    };
    load("a[bc]d");
    const std::unique_ptr<QMenu> menu = view.menuForEvent(click);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), QStringList({"Cut", "Copy", "Paste", "Select All"}));
    // Select All is the last entry. Triggering it checks that the action is connected to the view
    // without the menu being shown.
    menu->actions().back()->trigger();
    EXPECT_EQ(show(view), "[abcd]");

    view.setSelectedRange(Range(1, 0));
    view.setEditable(false);
    // With a bare caret in a view that cannot be edited, only Select All is left enabled. The
    // temporary menu lives until the end of the whole expression, long enough for entries to read
    // it.
    EXPECT_EQ(entries(*view.menuForEvent(click)),
              QStringList({"Cut (off)", "Copy (off)", "Paste (off)", "Select All"}));
    view.setEditable(true);
}

TEST_F(ViewFixture, TypingTakesTheDefaultParagraphStyleWhereTheTextHasNone) {
    ParagraphStyle spaced;
    spaced.lineSpacing = 5;
    load("ab|");
    // Set once the text is loaded; the text itself still has no style, so the default can only
    // show up in what is typed from here on.
    view.setDefaultParagraphStyle(spaced);
    view.doCommand("insertNewline");
    QTest::keyClicks(&view, "c");
    // (The first paragraph keeps the style of its start, which has none.)
    EXPECT_EQ(view.textStorage()->attributesAtIndex(3)->paragraphStyle(), spaced);
    view.setSelectedRange(Range(1, 0));
    EXPECT_EQ(view.typingAttributes().paragraphStyle(), spaced)
        << "after text without a style of its own";

    ParagraphStyle centred;
    // The style is added from offset 0, the start of the first paragraph, since a paragraph takes
    // the style found at its start.
    centred.alignment = ParagraphStyle::Alignment::Center;
    (void)view.textStorage()->addAttribute(AttributeName::ParagraphStyle,
                                           QVariant::fromValue(centred), Range(0, 2));
    // The caret is placed again before the typing attributes are read, now that the text around it
    // has a style.
    view.setSelectedRange(Range(1, 0));
    EXPECT_EQ(view.typingAttributes().paragraphStyle(), centred) << "the text's own style wins";
}

namespace {

// Counts the calls to the hook, so that the test can tell a first showing, which makes none, from
// a later one.
class UnhideCountingView : public TextView {
public:
    int unhidden = 0;
    void viewDidUnhide() override { ++unhidden; }
};

} // namespace

TEST(TextViewVisibility, TellsWhenItIsShownAgain) {
    QWidget window;
    // The view becomes a child of the window on the stack, which deletes it at the end of the
    // test.
    auto* view = new UnhideCountingView;
    view->setParent(&window);
    window.show();
    EXPECT_EQ(view->unhidden, 0) << "the first showing is no unhiding";
    view->hide();
    view->show();
    EXPECT_EQ(view->unhidden, 1);
    // The view itself is not told to hide here; it disappears and returns only because its parent
    // does.
    window.hide();
    window.show();
    EXPECT_EQ(view->unhidden, 2) << "a hidden parent shown again unhides the view too";
}

// The mirror image of the left-to-right case: a line of Hebrew letters starts at its right edge,
// so its end is at the left edge.
TEST_F(ViewFixture, TheEndOfAWrappedRightToLeftLineIsOnItsLeft) {
    view.setString(QString::fromUtf16(u"\u05D0\u05D1\u05D2 ").repeated(60));
    Range firstLine;
    view.layoutManager()->lineFragmentRectForGlyphAtIndex(0, &firstLine);
    // Taken before the command moves the caret, while it is still at the start of the text.
    const QRectF start = view.insertionPointRect();
    view.doCommand("moveToEndOfLine");
    ASSERT_EQ(view.selectedRange(), Range(firstLine.end(), 0));
    const QRectF end = view.insertionPointRect();
    // The first line begins at offset 0, so its length alone gives the range. The rectangle is in
    // container coordinates, and the container's origin has to be added before it can be compared
    // with the caret's.
    const QRectF line = view.layoutManager()->boundingRectForGlyphRange(Range(0, firstLine.length),
                                                                        view.textContainer());
    EXPECT_EQ(end.top(), start.top());
    // The caret is placed at whole pixels, so the line's edge is rounded down before the exact
    // comparison.
    EXPECT_EQ(end.x(), std::floor(line.left() + view.textContainerOrigin().x()));
    EXPECT_EQ(start.x(), std::floor(line.right() + view.textContainerOrigin().x()));
}

TEST_F(ViewFixture, TypingIsOneUndoStepPerBurst) {
    view.setString(QString());
    // Each key is followed by a turn of the event loop, as with real typing, so the three letters
    // must be joined into one undo step across several turns and not only within one.
    for (const char* key : {"a", "b", "c"}) {
        QTest::keyClicks(&view, key);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.string(), "abc");
    // Moving the caret ends the burst. "X" becomes a step of its own, so the first undo removes
    // only it and the second removes "abc" as a whole.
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

// The paste replaces a selection. Undo has to bring back both the replaced characters and the
// selection over them, not leave a caret where the pasted text was.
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
    // The view asks this before it changes the text; false here makes the view drop each change,
    // whether it comes from typing or from a command.
    bool textViewShouldChangeText(TextView*, Range, const QString*) override { return false; }
    void textDidChange(TextView*) override { ++changes; }
};

} // namespace

TEST_F(ViewFixture, DelegateRefusalBlocksTheChangeAndItsNotification) {
    load("ab|c");
    Refusing delegate;
    int notifications = 0;
    // A change is announced in two ways, by this signal and by the delegate's callback. Both are
    // counted, as either could be sent by mistake for a refused change.
    QObject::connect(&view, &TextView::textDidChange, [&] { ++notifications; });
    view.setDelegate(&delegate);
    QTest::keyClicks(&view, "x");
    view.doCommand("deleteBackward");
    // The delegate is a local that the fixture's view outlives, so it is detached before the test
    // ends.
    view.setDelegate(nullptr);
    EXPECT_EQ(show(view), "ab|c");
    EXPECT_EQ(delegate.changes, 0);
    EXPECT_EQ(notifications, 0);
    // A refused change must not leave an empty step behind on the undo stack.
    EXPECT_FALSE(view.undoManager()->canUndo());
}

TEST_F(ViewFixture, InputMethodPreeditAndCommit) {
    // Sends a composition in progress, with the cursor at the end of its text. Each call stands
    // for one more key in the input method and carries the whole composition so far, not just the
    // new letter.
    const auto compose = [&](const QString& text) {
        QInputMethodEvent preedit(text, {{QInputMethodEvent::Cursor, int(text.size()), 1, {}}});
        QCoreApplication::sendEvent(&view, &preedit);
    };
    load("ab|c");
    compose("n");
    compose("ni");
    EXPECT_TRUE(view.hasMarkedText());
    // The second composition has replaced the first: "ni" is marked at 2..4, where adding it after
    // "n" would have given "nni". The marked text is part of the view's string while it is being
    // composed.
    EXPECT_EQ(view.markedRange(), Range(2, 2));
    EXPECT_EQ(view.string(), "abnic");
    EXPECT_EQ(view.selectedRange(), Range(4, 0));

    // The composition is underlined, across its whole width.
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&image);
    // Moved by the container's origin, the rectangle matches the pixels of the rendered viewport,
    // which has not been scrolled.
    const QRectF marked = view.layoutManager()
                              ->boundingRectForGlyphRange(Range(2, 2), view.textContainer())
                              .translated(view.textContainerOrigin());
    // The row of pixels where the underline is looked for, two above the bottom of the marked
    // text.
    const int underline = int(marked.bottom()) - 2;
    int dark = 0;
    for (int x = int(marked.left()) + 1; x < int(marked.right()) - 1; ++x)
        dark += image.pixelColor(x, underline).lightness() < 100;
    // The loop leaves out a pixel at each end of the marked text. Nearly all the others must be
    // dark, which the strokes of letters crossing that row would not give.
    EXPECT_GE(dark, int(marked.width()) - 3);

    // The commit event has no composition text of its own, so the marked "ni" goes away and the
    // committed character takes its place.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"\u4F60"));
    QCoreApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(show(view), QString::fromUtf16(u"ab\u4F60|c"));
    QCoreApplication::processEvents();
    // One undo leads back to the text before the composition began. The steps in between, "n" and
    // "ni", must not turn up as states of their own, and nothing else is left to undo.
    view.doCommand("undo");
    EXPECT_EQ(show(view), "ab|c");
    EXPECT_FALSE(view.undoManager()->canUndo());

    // A composition given up leaves the text as it was, with nothing to undo.
    compose("x");
    // An event with neither composition nor commit text is how an input method gives up a
    // composition.
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(&view, &cancel);
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(show(view), "ab|c");
    EXPECT_FALSE(view.undoManager()->canUndo());
}

TEST_F(ViewFixture, MouseClicksPlaceTheCaretAndSelectWordsAndParagraphs) {
    load("|hello world\nsecond line");
    // Gives the middle of a character's box as a point in the viewport. This holds while the view
    // is not scrolled.
    const auto pointOf = [&](std::int64_t index) {
        const QRectF box =
            view.layoutManager()->boundingRectForGlyphRange(Range(index, 1), view.textContainer());
        return (box.center() + view.textContainerOrigin()).toPoint();
    };
    // Two pixels left of the middle lies in the character's left half, so the caret goes before
    // it, at 7; a click in the right half could put it after.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(7) - QPoint(2, 0));
    EXPECT_EQ(view.selectedRange(), Range(7, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      pointOf(2) - QPoint(2, 0));
    // The Shift click moves only the head. The anchor stays at 7 from the first click, so the
    // selection runs backwards from there to 2.
    EXPECT_EQ(view.selectedRange(), Range::fromBounds(2, 7));
    // Waits until the earlier clicks can no longer count towards a double click, so that the next
    // one is judged alone.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pointOf(14));
    // The first line takes 12 characters with its newline, so offset 14 is inside "second", which
    // covers 12..18.
    EXPECT_EQ(view.selectedRange(), Range(12, 6));
}

// The text length is 10 in all cases. 5..8 and 6..10 overlap and become 5..10; 0..2 and 2..4 only
// touch and still become one. Of several empty ranges the first one given is kept, 7 and not the
// lower 2, and 8..18 is cut off at the end of the text.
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
    // Sends the enter event and then the drop, in the order a real drag produces them, to the
    // viewport at the caret position of the index. The result tells whether the view accepted the
    // drop.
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
    // The dropped text goes in before "world" at 6 and ends up selected.
    EXPECT_EQ(show(view), "hello [big ]world");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    EXPECT_TRUE(dropAt(0, &files));
    // A local file arrives as its plain path, without the scheme of its address.
    EXPECT_EQ(show(view), "[/tmp/a.png]hello big world");
    QCoreApplication::processEvents();
    view.doCommand("undo");
    // One undo takes back the second drop only, so each drop is a step of its own.
    EXPECT_EQ(view.string(), "hello big world");
}

TEST_F(ViewFixture, HostedWidgetsScrollWithTheText) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    view.setString(text);
    QWidget badge;
    // The frame is given in document coordinates. With nothing scrolled yet, these are the same as
    // the viewport's, so the widget's geometry equals it.
    view.addSubview(&badge, QRectF(10, 500, 40, 20));
    EXPECT_EQ(badge.parentWidget(), view.viewport());
    EXPECT_EQ(badge.geometry(), QRect(10, 500, 40, 20));
    view.scrollToPoint(QPointF(0, 300));
    // The numbers below count on a scroll of exactly 300, which needs a document long enough to
    // allow it.
    ASSERT_EQ(view.documentVisibleRect().top(), 300) << view.documentHeight();
    // The top is at 500 - 300 = 200 in the viewport. The new frame at 400 comes to 100 in the same
    // way, so frames given while scrolled are still in document coordinates.
    EXPECT_EQ(badge.geometry(), QRect(10, 200, 40, 20));
    view.setSubviewFrame(&badge, QRectF(20, 400, 40, 20));
    EXPECT_EQ(badge.geometry(), QRect(20, 100, 40, 20));
    // Removal only takes the widget out of the viewport and does not delete it, which matters here
    // because it lives on the stack.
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
            // The limits are wide enough to count letter edges that are blended with the
            // background. Nothing else in the test is given a red colour.
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    EXPECT_GT(red, 20);
}

TEST_F(ViewFixture, InputMethodCorrectionsReplaceTextBeforeTheCaret) {
    load("teh|");
    QInputMethodEvent correction;
    // The replaced range is relative to the caret: from caret 3, a start of -3 and a length of 3
    // cover 0..3, the whole of "teh".
    correction.setCommitString("the", -3, 3);
    QCoreApplication::sendEvent(&view, &correction);
    EXPECT_EQ(show(view), "the|");
}

namespace {

// Records every frame size the view gives itself.
class FrameRecordingView : public TextView {
public:
    std::vector<QSizeF> sizes;
    // Passes the size on after recording it, so the view behaves as usual. Comparing the last
    // recorded size with the current frame shows that changes go through this override.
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

// Follows the frame as the content goes from short to tall and back. Its height is that of the
// content, but no less than the visible height and no more than the maximum size.
TEST(TextViewFrame, ResizesVerticallyWithItsContentThroughSetFrameSize) {
    FrameRecordingView view;
    view.setTypingAttributes(Attributes{{AttributeName::Font, testFont()}});
    view.layoutManager()->setDefaultFont(testFont());
    // Five on each side is the 10 by which the text container is later expected to be narrower
    // than the viewport.
    view.setTextContainerInset(QSizeF(5, 5));
    view.resize(400, 300);
    view.show();
    // Measured once and used to the end; the later resize changes only the width, so the visible
    // height stays the same.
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
    // The bar works in whole pixels, so a fractional height is rounded up, which keeps the last
    // row of the text within reach.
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
    // A hundred lines are taller than 500, so the maximum cuts the frame off, and the scroll range
    // shrinks with it. The huge width in the call leaves the width unlimited in practice.
    EXPECT_EQ(view.frameSize().height(), 500);
    EXPECT_EQ(scrollMaximum(), 500 - int(visible));
}

TEST_F(ViewFixture, FindIndicatorFlashesARangeScrolledIntoView) {
    view.setString(numberedLines(200));
    // Short, so that the wait for the highlight to disappear ends soon.
    view.setFindIndicatorDuration(20);
    const Range found(view.string().indexOf("line 150"), 8);
    view.showFindIndicatorForRange(found);
    EXPECT_EQ(view.findIndicatorRange(), found);
    const QRectF box = view.layoutManager()->boundingRectForGlyphRange(found, view.textContainer());
    // The whole box has to be visible, not only its first line or edge, and both rectangles are in
    // document coordinates.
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
    EXPECT_TRUE(test::waitUntil([&] { return view.findIndicatorRange().isNotFound(); }))
        << "the highlight goes after a moment";

    // Much longer than the test runs, so when the highlight is gone after the newline, the edit
    // removed it and not the passing of time.
    view.setFindIndicatorDuration(60'000);
    view.showFindIndicatorForRange(found);
    view.doCommand("insertNewline");
    EXPECT_TRUE(view.findIndicatorRange().isNotFound()) << "an edit takes it away";

    const int scrolled = view.verticalScrollBar()->value();
    // The range starts two characters before the end and is five long, so it ends three past it.
    // It is refused as a whole: no highlight for the part that exists, and no scrolling towards
    // it.
    view.showFindIndicatorForRange(Range(view.string().size() - 2, 5));
    EXPECT_TRUE(view.findIndicatorRange().isNotFound()) << "a range past the end shows nothing";
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
}

TEST_F(ViewFixture, DragSelectionScrollsOnWhileThePointerRestsPastTheBottom) {
    view.setString(numberedLines(400));
    view.setAutoscrollInterval(5);
    // Asked before the press and at the same point, while the view is unscrolled, so it is the
    // offset the selection must keep as its start however far the drag goes.
    const std::int64_t anchor = view.characterIndexForInsertionAtPoint(QPointF(20, 10));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    const QPointF below(20, view.viewport()->height() + 30);
    // A move has no button of its own, so the left button appears only among those held down. That
    // is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, below, view.viewport()->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    const int afterMove = view.verticalScrollBar()->value();
    const std::int64_t selectedAfterMove = view.selectedRange().end();
    EXPECT_GT(afterMove, 0);
    // Only this one move is sent. The further 300 pixels must come from the view's own repeated
    // scrolling while the event loop runs in the wait.
    EXPECT_TRUE(test::waitUntil([&] {
        return view.verticalScrollBar()->value() >= afterMove + 300;
    })) << "no further events arrive, yet the view scrolls on";
    EXPECT_GT(view.selectedRange().end(), selectedAfterMove) << "and the selection follows";
    EXPECT_EQ(view.selectedRange().location, anchor);
    // Ends the drag, and with it the scrolling, before the fixture's view is destroyed.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below.toPoint());
}
