/*
 * Compares two ways to reach the same styling: an editor that has been through random edits, and a
 * second editor that is handed the resulting text afresh. The test loads a generated note, applies
 * steps to the first editor and, after every fifth one, compares attribute runs, selections and
 * attachments with the reference. All choices come from one random generator, so adding, removing
 * or reordering a draw changes everything that follows it. The steps since the last comparison are
 * kept as text and shown when a comparison fails.
 */
#include "NoteEditorFixture.h"

#include <random>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

// Blocks the generated notes are made of: every construct the styling knows
// about, so that edits join, split and break them.
const QStringList Blocks = {
    QStringLiteral("# Heading one\n"),
    QStringLiteral("## Heading two\n"),
    QStringLiteral("### Heading three\n"),
    QStringLiteral("A paragraph with **bold**, *italic*, `code` and ~~gone~~ words.\n"),
    QStringLiteral("See [a link](https://example.com) and <https://example.org>.\n"),
    QStringLiteral("- a list item\n- another one\n"),
    QStringLiteral("- [ ] an open task\n- [x] a done task\n"),
    QStringLiteral("```swift\nlet x = 1\nprint(x)\n```\n"),
    QStringLiteral("| Name | Value |\n| --- | --- |\n| a | 1 |\n| b | 2 |\n"),
    QStringLiteral("> a quote\n"),
    QStringLiteral("---\n"),
    QStringLiteral("\n"),
};

// What an edit types: single characters, markup that opens and closes
// constructs, line breaks.
const QStringList Snippets = {
    QStringLiteral("a"),      QStringLiteral("word "), QStringLiteral("#"),
    QStringLiteral("## "),    QStringLiteral("\n"),    QStringLiteral("\n\n"),
    QStringLiteral("**"),     QStringLiteral("*"),     QStringLiteral("`"),
    QStringLiteral("```\n"),  QStringLiteral("|"),     QStringLiteral("| x | y |\n"),
    QStringLiteral("- [ ] "), QStringLiteral("- "),    QStringLiteral("[l](u)"),
    QStringLiteral("> "),     QStringLiteral("~~"),    QStringLiteral("---\n"),
};

class NoteTextViewDifferentialTest : public NoteEditorFixture {
protected:
    // The reference is made after the fixture's own set-up. Both editors get the same note URL,
    // because folds are stored per note and the reference must come up with the folds the edited
    // view has.
    void SetUp() override {
        NoteEditorFixture::SetUp();
        reference = makeEditor();
        view->mediaAttachmentNoteURL = noteURL();
        reference->mediaAttachmentNoteURL = noteURL();
    }
    // Releases the second editor while the fixture is still set up, the reverse of the order in
    // SetUp.
    void TearDown() override {
        reference.reset();
        NoteEditorFixture::TearDown();
    }

    // Both ends are included, so with the text length as limit the result can also be the place
    // after the last character.
    std::int64_t position(std::int64_t limit) {
        return std::uniform_int_distribution<std::int64_t>(0, limit)(random);
    }
    // The list must not be empty, since the upper bound would then be -1. The result refers into
    // the list, which has to outlive its use.
    template <typename List> const auto& pick(const List& list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    }
    QString generatedNote() {
        QString note;
        const int blocks = std::uniform_int_distribution<int>(15, 40)(random);
        for (int block = 0; block < blocks; ++block)
            note += pick(Blocks);
        return note;
    }
    void toggleRandomFold() {
        QList<MessageAttachmentPointer> headers;
        for (const MessageAttachmentPointer& attachment : std::as_const(view->attachments)) {
            if (attachment && attachment->type() == MessageAttachmentType::header)
                headers.append(attachment);
        }
        // A note may have no heading left after the edits. The step then does nothing, and pick is
        // not called with an empty list.
        if (!headers.isEmpty())
            view->toggleHeaderFold(pick(headers));
    }
    // One random edit or caret move through the editor's own commands;
    // returns what it did, for the failure message.
    QString step() {
        // Read once, before anything is edited, so that the positions drawn below lie within the
        // current text.
        const std::int64_t length = text().size();
        // The draw sets how often each command comes up: 35 in 100 type a snippet, 10 press
        // return, 20 delete, 20 move the caret, and 5 each type at two carets, toggle a fold or
        // undo.
        const int kind = std::uniform_int_distribution<int>(0, 99)(random);
        if (kind < 35) {
            const QString snippet = pick(Snippets);
            select(position(length));
            view->insertText(snippet);
            return QStringLiteral("type ") + snippet;
        }
        if (kind < 45) {
            select(position(length));
            view->insertNewline();
            return QStringLiteral("return");
        }
        if (kind < 65) {
            const std::int64_t start = position(length);
            // The selection is cut off at the end of the text: in a text of 100 units, a start of
            // 97 and a drawn length of 8 select 3 units. A drawn length of 0 leaves a bare caret,
            // so both forms of delete are tried.
            select(start, std::min<std::int64_t>(position(8), length - start));
            // The kinds 45 to 64 hold ten odd and ten even numbers, so both directions are equally
            // likely.
            if (kind % 2)
                view->deleteBackward();
            else
                view->deleteForward();
            return QStringLiteral("delete");
        }
        if (kind < 85) {
            select(position(length));
            return QStringLiteral("move");
        }
        if (kind < 90) {
            // The two places are drawn independently, so they can be in either order or even fall
            // together.
            view->applyCursorRanges({Range(position(length), 0), Range(position(length), 0)});
            const QString snippet = pick(Snippets);
            view->insertText(snippet);
            return QStringLiteral("type at two carets ") + snippet;
        }
        if (kind < 95) {
            toggleRandomFold();
            return QStringLiteral("fold");
        }
        view->undo();
        return QStringLiteral("undo");
    }
    // The attribute runs, with the attachment a task marker's link carries
    // told by its kind only: the editor finds the attachment of a click by
    // its place in the attachment list, so the object in the link (made by
    // an earlier pass, before the text around it moved) is only a marker.
    static std::vector<std::pair<Range, Attributes>> comparableRuns(TextStorage& storage) {
        auto runs = test::attributeRuns(storage);
        for (auto& [range, attributes] : runs) {
            const QVariant link = attributes.value(AttributeName::Link);
            // Ordinary links hold no attachment and are compared by their full value.
            if (!link.canConvert<MessageAttachmentPointer>())
                continue;
            const MessageAttachmentPointer attachment = link.value<MessageAttachmentPointer>();
            // Puts a text such as "attachment 2" in place of the pointer, or "attachment -1" for a
            // null one. Two editors never share attachment objects, so comparing the pointers
            // would report a difference at each task marker.
            attributes = attributes.with(
                AttributeName::Link,
                QStringLiteral("attachment %1").arg(attachment ? int(attachment->type()) : -1));
        }
        return runs;
    }
    // The editor's styling, completed where chunks have not reached yet,
    // against a fresh render of the same text with the same carets.
    void expectSameAsFreshRender(const QString& history) {
        SCOPED_TRACE(history.toStdString());
        const std::int64_t length = text().size();
        ASSERT_TRUE(view->isFormatted());
        // Chunks may not have run, so both editors are made to style the whole text. Otherwise a
        // part that is merely still waiting would count as a difference.
        view->formatRanges({Range(0, length)});
        const std::vector<Range> carets = view->multiCursorSelectedRanges();
        // The carets go along because the line a caret is in shows its markup, which changes the
        // attributes there.
        reference->setContent(text(), nullptr, QList<Range>(carets.begin(), carets.end()));
        reference->formatRanges({Range(0, length)});

        // Stops here if the texts differ, as comparing runs by index would then mean nothing.
        ASSERT_EQ(reference->string(), text());
        EXPECT_EQ(reference->formattedSelections(), view->formattedSelections());
        const auto expected = comparableRuns(*reference->textStorage());
        const auto actual = comparableRuns(storage());
        EXPECT_EQ(actual.size(), expected.size());
        // Goes up to the shorter list, since unequal counts are already reported above. Only the
        // first difference is described, because one extra or missing run shifts all that follow.
        for (std::size_t run = 0; run < std::min(actual.size(), expected.size()); ++run) {
            if (actual[run] != expected[run]) {
                // Lists each attribute with its type name, which tells apart values that look the
                // same, or empty, as text.
                const auto names = [](const Attributes& attributes) {
                    QStringList list;
                    for (auto entry = attributes.values().cbegin();
                         entry != attributes.values().cend(); ++entry)
                        list.append(entry.key() + u'=' + entry.value().toString() + u'/' +
                                    QString::fromLatin1(entry.value().typeName()));
                    return list.join(u", ").toStdString();
                };
                ADD_FAILURE() << "first difference in run " << run << " at "
                              << actual[run].first.location << "+" << actual[run].first.length
                              << " {" << names(actual[run].second)
                              << "}\n fresh: " << expected[run].first.location << "+"
                              << expected[run].first.length << " {" << names(expected[run].second)
                              << "}\n text: " << text().toStdString();
                break;
            }
        }
        // Writes each attachment as kind@location+length, for example 2@10+5, and adds the id,
        // body and fold state for a heading. Comparing one string checks number, order and content
        // together and makes a readable failure.
        const auto described = [](const QList<MessageAttachmentPointer>& attachments) {
            QStringList list;
            for (const MessageAttachmentPointer& attachment : attachments) {
                list.append(QStringLiteral("%1@%2+%3")
                                .arg(int(attachment->type()))
                                .arg(attachment->range().location)
                                .arg(attachment->range().length));
                // A fold toggle acts on its block: the body must be the current one.
                if (const auto& block = attachment->headerBlock())
                    list.back() +=
                        QStringLiteral(" [%1 body %2+%3%4]")
                            .arg(block->id)
                            .arg(block->bodyRange.location)
                            .arg(block->bodyRange.length)
                            .arg(block->isCollapsed ? QStringLiteral(" folded") : QString());
            }
            return list.join(u' ').toStdString();
        };
        EXPECT_EQ(described(view->attachments.entries()),
                  described(reference->attachments.entries()));
    }

    // The seed is fixed, so a failing run can be repeated with the same notes and steps.
    std::mt19937 random{20240611};
    std::unique_ptr<NoteTextView> reference;
};

TEST_F(NoteTextViewDifferentialTest, IncrementalStylingEqualsAFreshRenderAfterRandomEdits) {
    constexpr int Notes = 4;
    constexpr int Steps = 700;
    constexpr int ComparisonEvery = 5;
    // An assertion that fails in a helper leaves only that helper, so both loops ask HasFailure
    // themselves. Without that, one wrong state would be reported again at every later comparison.
    for (int note = 0; note < Notes && !HasFailure(); ++note) {
        view->setContent(generatedNote());
        toggleRandomFold();
        // May pick the same heading again and open it, so a note starts with two folds, one or
        // none.
        toggleRandomFold();
        QString history;
        for (int index = 1; index <= Steps && !HasFailure(); ++index) {
            history += QStringLiteral("%1: %2\n").arg(index).arg(step());
            if (index % ComparisonEvery == 0) {
                expectSameAsFreshRender(history);
                // Each comparison passed so far vouches for the state it saw, so a failure needs
                // only the last five steps.
                history.clear();
            }
        }
    }
}

} // namespace
} // namespace quillmar
