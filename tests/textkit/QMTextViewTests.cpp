/*
 * Tests QMTextView as a shown widget on a plain storage with its own layout manager and container.
 * The fixture replaces the standard defaults with a file in a temporary folder, then builds and
 * sets up the view, and takes both down in reverse. From there the tests cover theme changes and
 * what they must leave alone, font sizes, checklist continuation, the state that the Markdown
 * attribute pass sees, and how media links are resolved, cached and copied. A subclass of the view
 * counts the callbacks, which shows how often something ran and not just its result.
 */
#include "MultiCursorFixture.h"
#include "markdown/MDMarkdownParser.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "markdown/attributes/StyledMarkdownView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/text/TextFonts.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextViewDelegate.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "textkit/QMTextView.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QScrollBar>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Records what a theme change must leave alone, and re-renders like the
// note editor: a restyle through the editing protocol that moves the caret.
class RenderingView : public QMTextView {
public:
    using QMTextView::QMTextView;
    int themeChanges = 0;
    int fontChanges = 0;
    // Mutable because resolveMediaURL is const. The memo test reads it to tell a key that was
    // worked out from one that was kept.
    mutable int resolutions = 0;

    // Counts first, so a change is also seen on an empty text, where there is nothing to colour.
    // The rest disturbs on purpose what the view has to put back: it enters the editing protocol,
    // changes attributes over the whole text and drops all carets for one at 0.
    void themeDidChange() override {
        ++themeChanges;
        TextStorage* storage = textStorage();
        if (storage->length() == 0 || !shouldChangeTextInRange(Range(0, 1), nullptr))
            return;
        (void)storage->addAttribute(AttributeName::ForegroundColor, QColor(Qt::green),
                                    Range(0, storage->length()));
        setSelectedRange(Range(0, 0));
    }
    void baseFontDidChange() override { ++fontChanges; }
    std::optional<QUrl> resolveMediaURL(const QString& link) const override {
        ++resolutions;
        return QMTextView::resolveMediaURL(link);
    }
};

// Both callbacks share one counter, which is enough where the expected number is 0.
struct CountingDelegate : TextViewDelegate {
    int calls = 0;
    void textDidChange(TextView*) override { ++calls; }
    void textViewDidChangeSelection(TextView*) override { ++calls; }
};

class QMTextViewFixture : public testing::Test {
protected:
    void SetUp() override {
        // Comes before the view is built, because the view's set-up reads its font size through
        // Settings. The file lies in this test's own folder, so a zoom stored by one test does not
        // reach the next.
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
        // The text system is joined from the inside out: the manager gets its font, its container
        // and the storage before the view is built on the container. setUp() comes last, on a view
        // that is already shown and has the focus.
        manager.setDefaultFont(multiCursorTestFont());
        container.setWidthTracksTextView(true);
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
        view = std::make_unique<RenderingView>(&container);
        view->setTypingAttributes(Attributes{{AttributeName::Font, multiCursorTestFont()}});
        view->resize(400, 200);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        view->undoManager()->setGroupsByEvent(false);
        view->setUp();
    }
    void TearDown() override {
        // The view goes first, while the defaults it was built with are still in place.
        view.reset();
        UserDefaults::setStandard(nullptr);
    }
    static QColor themeColor(ThemeColorKey key) { return ThemeService::shared().color(key); }
    // The tests check the effects right after this returns, so they count on the observers having
    // run by then.
    static void postThemeChange() {
        NotificationCenter::defaultCenter().post(notifications::systemThemeUpdated);
    }

    TemporaryFolder folder;
    std::shared_ptr<PlainTextStorage> storage = std::make_shared<PlainTextStorage>();
    LayoutManager manager;
    TextContainer container{QSizeF(400, TextContainer::UnlimitedHeight)};
    // Declared last and so destroyed first among the members. It works on the container and,
    // through it, on the manager and the storage, which have to outlive it.
    std::unique_ptr<RenderingView> view;
};

} // namespace

// --- Set-up and theme ---

TEST_F(QMTextViewFixture, SetUpGivesFontsLineSpacingAndThemeColours) {
    EXPECT_DOUBLE_EQ(view->baseFont.pointSizeF(), Settings::noteBaseFontSize());
    ASSERT_TRUE(view->noWidthFont());
    // The font for hidden markup has to follow the size of the body font, although its characters
    // take no width.
    EXPECT_TRUE(isZeroWidthFont(*view->noWidthFont()));
    EXPECT_EQ(view->noWidthFont()->pointSizeF(), view->baseFont.pointSizeF());
    ASSERT_TRUE(view->defaultParagraphStyle());
    EXPECT_EQ(view->defaultParagraphStyle()->lineSpacing, 5.0);
    EXPECT_TRUE(view->observesTheme());

    const QColor accent = themeColor(ThemeColorKey::accentColor);
    EXPECT_EQ(view->insertionPointColor(), accent);
    EXPECT_EQ(view->selectedTextAttributes().color(AttributeName::BackgroundColor),
              themeColor(ThemeColorKey::selectionBackground));
    EXPECT_EQ(view->selectedTextAttributes().color(AttributeName::ForegroundColor),
              themeColor(ThemeColorKey::textColor));
    EXPECT_EQ(view->linkTextAttributes().color(AttributeName::ForegroundColor), accent);
    // Links keep an underline attribute, but its colour is fully transparent, so no line is seen.
    EXPECT_EQ(view->linkTextAttributes().color(AttributeName::UnderlineColor)->alpha(), 0);
    EXPECT_EQ(view->linkTextAttributes().value(AttributeName::Cursor).toInt(),
              int(Qt::PointingHandCursor));
    EXPECT_EQ(view->typingAttributes().color(AttributeName::ForegroundColor),
              themeColor(ThemeColorKey::textColor));

    // A second set-up registers no second observer.
    view->setUp();
    // The second setUp() comes before this count. Had it registered another observer, the one
    // notification below would raise the count by two.
    const int before = view->themeChanges;
    postThemeChange();
    EXPECT_EQ(view->themeChanges, before + 1);
}

TEST_F(QMTextViewFixture, ThemeChangeKeepsCaretsScrollingAndUndoAndDetachesTheDelegate) {
    QString text;
    // Sixty lines are higher than the view's 200 pixels, which gives the scroll bar a range to
    // stand in the middle of.
    for (int line = 0; line < 60; ++line)
        text += QStringLiteral("line %1\n").arg(line);
    view->setString(text);
    // This typing is the one step that can be undone. setString above left none, as the last check
    // of the test shows.
    view->insertText(QStringLiteral("typed "), Range(0, 0));
    view->applyCursorRanges({Range(10, 0), Range(30, 4), Range(200, 0)});
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int scroll = view->verticalScrollBar()->value();
    // At 0 the later comparison would prove nothing, since a view that jumped to the top would
    // pass it too.
    ASSERT_GT(scroll, 0);
    CountingDelegate delegate;
    // Set only now, so that the text, the typing and the carets from above are not counted.
    view->setDelegate(&delegate);
    // A colour that is not the theme's, so that the accent colour found afterwards can only come
    // from the theme change.
    view->setInsertionPointColor(Qt::magenta);

    postThemeChange();

    // The override of themeDidChange left a single caret at 0, so three ranges here mean that the
    // view restored them after it, the selection of four units included.
    EXPECT_EQ(view->multiCursorSelectedRanges(),
              (std::vector<Range>{Range(10, 0), Range(30, 4), Range(200, 0)}));
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(delegate.calls, 0) << "the delegate hears nothing of the re-colouring";
    EXPECT_EQ(view->delegate(), &delegate);
    EXPECT_EQ(view->caretColor(), themeColor(ThemeColorKey::accentColor));
    EXPECT_TRUE(view->undoManager()->isUndoRegistrationEnabled());
    // The only step to undo is still the typing.
    view->setDelegate(nullptr);
    // One undo takes back "typed " and leaves nothing more to undo. Had the new colours been
    // registered as a step of their own, the undo would have met them first and the text would
    // still hold the typing.
    view->undoManager()->undo();
    EXPECT_EQ(view->string(), text);
    EXPECT_FALSE(view->undoManager()->canUndo());
}

TEST_F(QMTextViewFixture, ThemeChangeDuringCompositionWaitsForTheNextChange) {
    view->setString(QStringLiteral("abc"));
    view->setSelectedRange(Range(3, 0));
    // Marked text is a composition that is not yet committed. Restyling the text or moving the
    // caret now would disturb it, so the view only notes that an update is due.
    view->setMarkedText(QStringLiteral("k"), Range(1, 0), Range::notFound());
    view->setInsertionPointColor(Qt::magenta);
    const int before = view->themeChanges;

    postThemeChange();
    EXPECT_TRUE(view->pendingThemeUpdate());
    EXPECT_EQ(view->themeChanges, before);
    EXPECT_EQ(view->insertionPointColor(), QColor(Qt::magenta));

    view->insertText(QStringLiteral("k")); // commits the composition
    // The checks come after both the commit and this move of the caret, so they do not settle
    // which of the two applied the update. They do settle that it ran exactly once.
    view->setSelectedRange(Range(1, 0));
    EXPECT_FALSE(view->pendingThemeUpdate());
    EXPECT_EQ(view->themeChanges, before + 1);
    EXPECT_EQ(view->insertionPointColor(), themeColor(ThemeColorKey::accentColor));
}

// --- Fonts ---

TEST_F(QMTextViewFixture, ZoomStaysWithinItsLimitsAndIsRemembered) {
    struct Case {
        double from;
        double delta;
        bool changes;
        double to;
    };
    // The sizes run from 9 to 34. From 33, adding 2 stops at 34 and still counts as a change,
    // while at 34 adding 1 changes nothing. From 10, taking away 5 stops at 9. Fractions are kept,
    // as 14.5 shows.
    const Case cases[] = {
        {34, 1, false, 34}, {33, 2, true, 34}, {10, -5, true, 9}, {13, 1.5, true, 14.5}};
    view->setString(QStringLiteral("text"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.delta);
        (void)UserDefaults::standard()->removeObject(Settings::Key::noteBaseFontSize);
        // Sets the size directly and so stores nothing. With the key removed just above, whatever
        // is found in the defaults later was written by adjustBaseFontSize.
        view->baseFont.setPointSizeF(c.from);
        EXPECT_EQ(view->adjustBaseFontSize(c.delta), c.changes);
        EXPECT_EQ(view->baseFont.pointSizeF(), c.to);
        const std::optional<double> stored =
            UserDefaults::standard()->doubleForKey(Settings::Key::noteBaseFontSize);
        if (!c.changes) {
            // A zoom that changes nothing must not write the size either, so the key has to be
            // absent and not merely equal to the old value.
            EXPECT_FALSE(stored);
            continue;
        }
        EXPECT_EQ(stored, c.to);
        EXPECT_EQ(view->noWidthFont()->pointSizeF(), c.to);
        // The new size has to reach the text that is already there, not just the font for what is
        // typed next.
        EXPECT_EQ(storage->attributesAtIndex(0)->font()->pointSizeF(), c.to);
    }
}

TEST_F(QMTextViewFixture, InterfaceFontChangesRescaleTheBodyFont) {
    view->setString(QStringLiteral("text"));
    view->baseFont.setPointSizeF(12);
    quillmar::applyInterfaceFont(view.get(), 1.5);
    // The factor applies to the current size: 12 * 1.5 = 18. The hidden-markup font and the
    // existing text follow it.
    EXPECT_DOUBLE_EQ(view->baseFont.pointSizeF(), 18);
    EXPECT_EQ(view->noWidthFont()->pointSizeF(), 18);
    EXPECT_EQ(storage->attributesAtIndex(2)->font()->pointSizeF(), 18);
    // The counter has run since the view was built, so this also shows that setUp() does not
    // report a font change.
    EXPECT_EQ(view->fontChanges, 1);
}

// --- Checklists and geometry ---

TEST_F(QMTextViewFixture, ReturnContinuesChecklistItemsWithText) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Range> carets;
        std::optional<QString> continuation;
    };
    // The continuation is an unchecked box even after a checked item. It starts with the line
    // feed, so it is the whole text to insert for the return.
    const QString next = QStringLiteral("\n- [ ] ");
    // An item counts only if something other than spaces follows its marker, and the mark has to
    // be a lower-case x. The caret may stand anywhere in the line, even before the marker, and 99
    // in a text of 11 units is taken as its end. With two carets there is no continuation,
    // although both stand in valid items.
    const Case cases[] = {
        {"unchecked item", "- [ ] milk", caretsAt({10}), next},
        {"checked item", "intro\n- [x] eggs\nmore", caretsAt({10}), next},
        {"caret at the line start", "- [ ] milk", caretsAt({0}), next},
        {"caret past the end", "- [x] bread", caretsAt({99}), next},
        {"only spaces after the marker", "- [ ]    ", caretsAt({9}), std::nullopt},
        {"capital X", "- [X] done", caretsAt({10}), std::nullopt},
        {"a plain list item", "- milk", caretsAt({6}), std::nullopt},
        {"two carets", "- [ ] milk\n- [ ] eggs", caretsAt({10, 21}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setString(c.text);
        view->applyCursorRanges(c.carets);
        EXPECT_EQ(view->checklistContinuation(), c.continuation);
    }
}

TEST_F(QMTextViewFixture, ContentWidthLeavesOutInsetsAndPadding) {
    view->setTextContainerInset(QSizeF(12, 4));
    container.setLineFragmentPadding(5);
    const std::optional<double> width = view->availableContentWidth();
    ASSERT_TRUE(width);
    // Inset and padding each apply on both sides: 2 * 12 = 24 and 2 * 5 = 10. A frame 400 wide
    // leaves 366.
    EXPECT_DOUBLE_EQ(*width, view->frameSize().width() - 24 - 10);
    // An inset as wide as the frame takes twice the width away. The rest would be negative, and
    // the answer is then no value instead of a number below zero.
    view->setTextContainerInset(QSizeF(view->frameSize().width(), 0));
    EXPECT_FALSE(view->availableContentWidth());
}

TEST_F(QMTextViewFixture, TheAttributePassSeesTheViewsStateAndWidgets) {
    view->setString(QStringLiteral("hello world"));
    view->applyCursorRanges(caretsAt({1, 7}));
    view->liveMediaHeights.insert(4, 120.0);
    // The pass works on this interface, not on the widget. Each check below sets or reads
    // something on the view and expects to find the same through the interface.
    StyledMarkdownView& styled = view->styledMarkdownView();
    EXPECT_EQ(styled.textStorage(), view->textStorage());
    EXPECT_EQ(styled.defaultParagraphStyle(), view->defaultParagraphStyle());
    EXPECT_EQ(styled.multiCursorSelectedRanges(), (QList<Range>{Range(1, 0), Range(7, 0)}));
    EXPECT_EQ(styled.boundsWidth(), view->frameSize().width());
    EXPECT_EQ(styled.lineFragmentPadding(), container.lineFragmentPadding());
    EXPECT_EQ(styled.liveMediaHeights().value(4), 120.0);
    auto attachment = std::make_shared<MessageAttachment>(
        Range(0, 5), MessageAttachmentType::separator, MDToken{});
    styled.replaceAttachments(std::nullopt, {attachment});
    ASSERT_EQ(view->attachments.size(), 1);
    // The view holds the very object that was passed in, since comparing the shared pointers
    // compares addresses.
    EXPECT_EQ(view->attachments.front(), attachment);
}

TEST_F(QMTextViewFixture, TheAttributePassHidesMarkupInTheHiddenMarkupFont) {
    const QString text = QStringLiteral("**bold** text\n\n---\n");
    view->setString(text);
    // Puts the caret behind the last line feed, outside both the bold text and the rule.
    view->setSelectedRange(Range(text.size(), 0));
    MDMarkdownParser parser;
    parser.setContent(text);
    QList<MDToken> tokens;
    // The parser hands out one block at a time and returns nothing at the end. The tokens of all
    // blocks are gathered first, because the pass takes them for the whole text in one call.
    while (const auto block = parser.parseNextBlock(0, true))
        tokens.append(block->tokens);
    MarkdownAttributePass::applyAttributes(tokens, view->styledMarkdownView(), view->baseFont,
                                           *view->noWidthFont(), std::nullopt, false, {}, {},
                                           std::nullopt);
    EXPECT_TRUE(isZeroWidthFont(*storage->attributesAtIndex(0)->font())) << "the opening **";
    // Unit 3 is the o of "bold", which is content and has to stay visible, while units 0 and 1 are
    // markup.
    EXPECT_FALSE(isZeroWidthFont(*storage->attributesAtIndex(3)->font()));
    ASSERT_EQ(view->attachments.size(), 1) << "the rule";
    EXPECT_EQ(view->attachments.front()->type(), MessageAttachmentType::separator);
}

// --- Media ---

TEST_F(QMTextViewFixture, ResolvesMediaLinksAgainstTheNotesFolder) {
    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(QStringLiteral("/notes/work/plan.md"));
    struct Case {
        const char* link;
        std::optional<QUrl> url;
    };
    // White space around a link is dropped and escapes are decoded before the path is joined to
    // the note's folder, and dots are then resolved: from /notes/work, "../shared/./a.png" becomes
    // /notes/shared/a.png. Absolute and home paths ignore that folder. A web address passes
    // unchanged, so its %20 stays. A blank link gives nothing.
    const Case cases[] = {
        {"media/photo.png", QUrl::fromLocalFile("/notes/work/media/photo.png")},
        {"  my%20photo.png\n", QUrl::fromLocalFile("/notes/work/my photo.png")},
        {"../shared/./a.png", QUrl::fromLocalFile("/notes/shared/a.png")},
        {"~/pictures/a.png", QUrl::fromLocalFile(QDir::homePath() + "/pictures/a.png")},
        {"/srv/b.png", QUrl::fromLocalFile("/srv/b.png")},
        {"100%.png", QUrl::fromLocalFile("/notes/work/100%.png")}, // not an escape: as written
        {"https://example.com/a%20b.png", QUrl("https://example.com/a%20b.png")},
        {" \n ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(view->resolveMediaURL(QString::fromUtf8(c.link)), c.url);
    }
    view->mediaAttachmentNoteURL.clear();
    // Without a note there is no folder to join, and the link stays a relative path.
    EXPECT_EQ(view->resolveMediaURL("media/photo.png"), QUrl::fromLocalFile("media/photo.png"));
}

TEST_F(QMTextViewFixture, MediaKeysAreMemoisedPerNote) {
    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(QStringLiteral("/notes/a/one.md"));
    EXPECT_EQ(view->mediaCacheKey("pic.png"), "/notes/a/pic.png");
    EXPECT_EQ(view->mediaCacheKey("https://example.com/x.png"), "https://example.com/x.png");
    EXPECT_EQ(view->mediaCacheKey("  "), "  ") << "a link that does not resolve is its own key";
    // Asking again for a known link must not raise this count, so the key has to come from the
    // memo.
    const int resolved = view->resolutions;
    EXPECT_EQ(view->mediaCacheKey("pic.png"), "/notes/a/pic.png");
    EXPECT_EQ(view->resolutions, resolved);

    // The same link means another file in another folder, so keys kept for the first note must not
    // be used for this one.
    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(QStringLiteral("/notes/b/two.md"));
    EXPECT_EQ(view->mediaCacheKey("pic.png"), "/notes/b/pic.png");

    // A full memo starts over at the next new link.
    for (int i = 1; i < QMTextView::MediaCacheKeyLimit; ++i)
        (void)view->mediaCacheKey(QStringLiteral("%1.png").arg(i));
    // The memo now holds pic.png and 1023 numbered links, which is exactly the limit. The three
    // links of the first note do not count, or it would have started over by now and lost pic.png.
    const int full = view->resolutions;
    (void)view->mediaCacheKey("pic.png");
    EXPECT_EQ(view->resolutions, full) << "1024 entries are still kept";
    (void)view->mediaCacheKey("new.png");
    (void)view->mediaCacheKey("pic.png");
    // The new link finds the memo full and empties it, so both it and pic.png have to be resolved
    // again.
    EXPECT_EQ(view->resolutions, full + 2);
}

TEST_F(QMTextViewFixture, DataURLMediaKeysAreShortDigests) {
    // The size cache keeps its keys for the life of the process, so a data
    // URL of megabytes must not become one.
    const QString big = QStringLiteral("data:image/png;base64,") + QString(2'000'000, u'A');
    const QString key = view->mediaCacheKey(big);
    // The link has over two million characters, so a key below 100 cannot contain the data itself.
    EXPECT_LT(key.size(), 100);
    EXPECT_TRUE(key.startsWith(u"data:sha256,"));
    // Surrounding spaces are dropped before the digest is taken, as they are when a link is
    // resolved.
    EXPECT_EQ(view->mediaCacheKey(QStringLiteral("  ") + big), key)
        << "the same data, the same key";
    // One more character at the far end gives another key, so the digest covers the whole link and
    // not just its beginning.
    EXPECT_NE(view->mediaCacheKey(big + u'B'), key);
}

TEST_F(QMTextViewFixture, CopiesMediaIntoTheNotesFolderUnderAFreeName) {
    TemporaryFolder notes;
    const QString source = notes.write(QStringLiteral("incoming/photo.png"), "image bytes");
    ASSERT_TRUE(QDir(notes.path()).mkpath(QStringLiteral("note/media")));
    notes.write(QStringLiteral("note/media/photo.png"), "old");
    notes.write(QStringLiteral("note/media/photo-2.png"), "old");
    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(notes.filePath("note/today.md"));
    QObject observer;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, notifications::sourceListUpdated,
                                                    [&](const Notification&) { ++posted; });

    const auto link = view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(source));
    ASSERT_TRUE(link) << link.error().description.toStdString();
    // photo.png and photo-2.png are taken, and counting starts at 2, so 3 is the first free
    // number. The link is relative to the note's folder. This copy then takes the name
    // photo-3.png, which is why the last copy in this test becomes photo-4.png.
    EXPECT_EQ(*link, "media/photo-3.png");
    EXPECT_EQ(notes.read("note/media/photo-3.png"), "image bytes");
    // The files that were in the way must keep their content.
    EXPECT_EQ(notes.read("note/media/photo.png"), "old");
    EXPECT_EQ(posted, 1);

    struct Case {
        const char* file;
        const char* link;
    };
    // A name that is blank before its extension becomes "media", and a name without an extension
    // gets none. Spaces and parentheses are escaped in the link, as a bare ")" could end a
    // Markdown link too early. The file names in this table are all free, so no number is added.
    const Case cases[] = {
        {"incoming/ .png", "media/media.png"},
        {"incoming/README", "media/README"},
        {"incoming/my (1) pic.png", "media/my%20%281%29%20pic.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = notes.write(QString::fromUtf8(c.file), "x");
        EXPECT_EQ(view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(path)), QString(c.link));
    }
    // A file already in the media folder keeps its place.
    EXPECT_EQ(
        view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(notes.filePath("note/media/photo.png"))),
        "media/photo-4.png");
}

TEST_F(QMTextViewFixture, FailedMediaCopiesPostNothingAndAnswerNoLink) {
    TemporaryFolder notes;
    QObject observer;
    int posted = 0;
    // One counter serves all three failures below and is checked at the end, so a notification
    // from any of them would show.
    NotificationCenter::defaultCenter().addObserver(&observer, notifications::sourceListUpdated,
                                                    [&](const Notification&) { ++posted; });
    const QString source = notes.write(QStringLiteral("photo.png"), "bytes");

    // Runs before a note URL is set. The source exists, so the missing note is the only thing that
    // can fail.
    const auto noNote = view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(source));
    ASSERT_FALSE(noNote);
    EXPECT_EQ(noNote.error().domain, "Quillmar.MediaAttachment");
    EXPECT_EQ(noNote.error().code, 1);
    EXPECT_EQ(noNote.error().description, "Unable to locate the note folder.");

    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(notes.filePath("note/today.md"));
    const auto missing =
        view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(notes.filePath("gone.png")));
    ASSERT_FALSE(missing);
    // Domain, code and wording are fixed only for the missing note. For a source that cannot be
    // copied, some text is all that is asked for.
    EXPECT_FALSE(missing.error().description.isEmpty());
    // A failed copy must not leave a file under the target name, since a link to it would look
    // valid.
    EXPECT_FALSE(QFile::exists(notes.filePath("note/media/gone.png")));

    // "media" taken by a file: the folder cannot be made.
    notes.write(QStringLiteral("other/media"), "a file");
    view->mediaAttachmentNoteURL = QUrl::fromLocalFile(notes.filePath("other/today.md"));
    EXPECT_FALSE(view->copyMediaIntoNoteFolder(QUrl::fromLocalFile(source)));
    EXPECT_EQ(posted, 0);
}
