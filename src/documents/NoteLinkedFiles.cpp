// Wiki links in the note pane: the preview of a clicked link's note with its
// "Open" button, the list of notes offered while a link is typed, and the
// note created from a link whose name has no file yet.

#include "documents/LinkedNoteFolders.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "platform/text/LayoutManager.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"
#include "storage/SourceService.h"
#include "storage/SystemService.h"
#include "theme/Alert.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QScopedValueRollback>

namespace quillmar {

namespace {

// The preview popover's content size.
constexpr int previewWidth = 520;
constexpr int previewHeight = 420;
constexpr int openButtonMargin = 12;

} // namespace

QList<std::shared_ptr<SectionModel>> NoteViewController::sections() const {
    return environment_.sections ? environment_.sections()
                                 : SourceService::shared().orderedSections();
}

std::optional<QUrl> NoteViewController::fileURL() const {
    return fileModel_ ? std::optional(fileModel_->url()) : std::nullopt;
}

// The result tells the text view whether the click was dealt with here. It is false in plain text
// mode and for a link without a note name; a note link counts as dealt with even when nothing can
// be shown, as when the click lies in no link token. A name with a match opens the preview, one
// without opens the list.
bool NoteViewController::openFileLink(const QUrl& link, std::int64_t characterIndex) {
    if (isPlainTextMode_) {
        return false;
    }
    const auto name = MDFileLinkResolver::noteName(link);
    if (!name) {
        return false;
    }
    const auto matches = MDFileLinkResolver::matches(
        *name, LinkedNoteFolders::linkSearchRoots(fileURL(), sections()), 1, false, true);
    if (!matches.isEmpty()) {
        dismissLinkedFileAutocomplete();
        showLinkedFilePreview(matches.front(), characterIndex);
        return true;
    }
    const auto context = MDFileTokenContext::make(textView()->string(), characterIndex);
    if (!context) {
        return true;
    }
    // The caret move may itself open or close a list, so it comes first. The forced list then
    // skips the tests of updateLinkedFileAutocomplete() and comes up even for a link just
    // completed from the list.
    textView_->setSelectedRange(Range(context->contentRange.end(), 0));
    showLinkedFileAutocomplete(*context, true);
    return true;
}

// Runs after typing and after caret moves. Each test that fails closes the list, so it does not
// stay up for a link the caret has left. It takes a focused, editable text view and a bare caret
// inside a link with a non-blank name.
void NoteViewController::updateLinkedFileAutocomplete() {
    if (isPlainTextMode_ || !textView_) {
        dismissLinkedFileAutocomplete();
        return;
    }
    if (suppressLinkedFileAutocompleteUpdate_) {
        dismissLinkedFileAutocomplete();
        return;
    }
    const auto& selections = textView_->selectedRanges();
    const QWidget* window = textView_->window();
    if (!textView_->isEditable() || !window || window->focusWidget() != textView_ ||
        selections.size() != 1 || !selections.front().isEmpty()) {
        dismissLinkedFileAutocomplete();
        return;
    }
    const auto context = MDFileTokenContext::make(textView_->string(), selections.front().location);
    // A link completed from the list is not offered it again while the caret merely moves. With a
    // choice made at location 40, a token at 40 closes the list and one at 90 opens it; an empty
    // optional equals no location.
    if (!context || context->searchTerm.trimmed().isEmpty() ||
        context->tokenRange.location == chosenLinkLocation_) {
        dismissLinkedFileAutocomplete();
        return;
    }
    showLinkedFileAutocomplete(*context, false);
}

// Typing lets the list come back for the link just completed. The title written by
// replaceLinkContent() is a text change too, but comes with the flag set and must not do so.
void NoteViewController::linkedFileTextDidChange() {
    if (!suppressLinkedFileAutocompleteUpdate_) {
        chosenLinkLocation_.reset();
    }
}

// The result is never empty: either the matches, up to the limit, or a single entry that creates
// the trimmed name.
QList<LinkedFileAutocompleteAction>
NoteViewController::autocompleteActions(const QString& term) const {
    QList<LinkedFileAutocompleteAction> actions;
    for (const MDLinkedFileMatch& match : MDFileLinkResolver::matches(
             term, LinkedNoteFolders::linkSearchRoots(fileURL(), sections()), autocompleteLimit,
             true, false)) {
        actions.append(match);
    }
    if (actions.isEmpty()) {
        actions.append(LinkedFileCreateAction{term.trimmed()});
    }
    return actions;
}

// Unless forced, a list already up for the same range and term is kept, so caret moves within the
// name do not rebuild it.
void NoteViewController::showLinkedFileAutocomplete(const MDFileTokenContext& context, bool force) {
    if (!force && linkedFileAutocompleteContext_ && fileFinderWindow_ &&
        fileFinderWindow_->isShowed() &&
        linkedFileAutocompleteContext_->contentRange == context.contentRange &&
        linkedFileAutocompleteContext_->searchTerm == context.searchTerm) {
        return;
    }
    const auto actions = autocompleteActions(context.searchTerm);
    dismissLinkedFileAutocomplete();
    QWidget* window = textView_->window();
    if (!window) {
        return;
    }
    const QRect anchor = rectForCharacterRange(context.contentRange);
    auto* finder = new FileFinderWindow(actions, window);
    QPointer<NoteViewController> self(this);
    finder->onSelect = [self](const LinkedFileAutocompleteAction& action) {
        if (self) {
            self->applyAutocompleteAction(action);
        }
    };
    finder->onDismiss = [self, finder = QPointer(finder)] {
        if (self && finder) {
            self->linkedFileAutocompleteDidDismiss(finder);
        }
    };
    fileFinderWindow_ = finder;
    linkedFileAutocompleteContext_ = context;
    finder->show(QRect(textView_->viewport()->mapTo(window, anchor.topLeft()), anchor.size()));
}

// The members are emptied and the callback removed before dismiss(), so this closing is not
// reported back to linkedFileAutocompleteDidDismiss(). Deletion waits for the event loop because
// the call can come from the window's own onSelect, by way of applyAutocompleteAction().
void NoteViewController::dismissLinkedFileAutocomplete() {
    FileFinderWindow* finder = std::exchange(fileFinderWindow_, nullptr);
    linkedFileAutocompleteContext_.reset();
    if (finder) {
        finder->onDismiss = nullptr;
        finder->dismiss();
        finder->deleteLater();
    }
}

// Called when the list closes by itself. A window replaced meanwhile is ignored, or it would clear
// the context of the current list.
void NoteViewController::linkedFileAutocompleteDidDismiss(FileFinderWindow* window) {
    if (fileFinderWindow_ == window) {
        fileFinderWindow_ = nullptr;
        linkedFileAutocompleteContext_.reset();
        window->deleteLater();
    }
}

void NoteViewController::applyAutocompleteAction(const LinkedFileAutocompleteAction& action) {
    // A copy, because closing the list clears the member and the range is still needed to write
    // the title.
    const auto context = linkedFileAutocompleteContext_;
    if (!context) {
        return;
    }
    dismissLinkedFileAutocomplete();
    // The token's start does not move when the text inside it is replaced, so it still identifies
    // the link afterwards.
    chosenLinkLocation_ = context->tokenRange.location;
    textView_->setFocus(Qt::OtherFocusReason);
    MDLinkedFileMatch match;
    if (const auto* note = std::get_if<MDLinkedFileMatch>(&action)) {
        match = *note;
    } else {
        auto created = createLinkedNote(std::get<LinkedFileCreateAction>(action).name);
        if (!created) {
            environment_.dialogs.showAlert(
                //: Alert title
                tr("Error"), created.error().description);
            return;
        }
        match = *created;
    }
    replaceLinkContent(context->contentRange, match.title);
}

std::expected<MDLinkedFileMatch, FileError>
NoteViewController::createLinkedNote(const QString& name) {
    const QUrl folder = LinkedNoteFolders::folderForNewLinkedNote(fileURL(), sections());
    auto created = MDFileLinkResolver::createNote(name, folder.toLocalFile());
    if (created) {
        const auto file = FileModel::create(created->url);
        NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated),
                                                 QVariant::fromValue(file.get()));
    }
    return created;
}

void NoteViewController::replaceLinkContent(Range range, const QString& title) {
    // The range was taken when the list opened, and the text may have become shorter since.
    if (range.location < 0 || range.end() > textView_->string().size()) {
        return;
    }
    // Holds until the method returns, by whichever way, so neither the replacement nor the caret
    // move below brings the list up again.
    const QScopedValueRollback writing(suppressLinkedFileAutocompleteUpdate_, true);
    if (!textView_->replaceCharacters(range, title)) {
        return;
    }
    if (!textView_->isUpdatingContent() && !textView_->isPaintingAttachments()) {
        textView_->updateAttachmentLayout();
    }
    // The caret lands behind the new title: 4 characters written at location 10 put it at 14,
    // whatever the length of the text replaced.
    textView_->setSelectedRange(Range(range.location + title.size(), 0));
}

// The preview is a second NoteViewController with the same environment, in a popup that deletes
// itself when closed. The controller stays in linkedFilePreview_ until the next preview takes its
// place.
void NoteViewController::showLinkedFilePreview(const MDLinkedFileMatch& match,
                                               std::int64_t characterIndex) {
    if (linkedFilePreviewPopover_) {
        linkedFilePreviewPopover_->close();
    }
    auto* popover = new QFrame(textView_->window(), Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedSize(previewWidth, previewHeight);
    auto* layout = new QGridLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);

    auto preview = std::make_unique<NoteViewController>(environment_);
    const auto file = FileModel::create(match.url);
    const auto secret = SecretContentEnvelope::readHeader(match.url.toLocalFile());
    std::optional<QString> text;
    // A secret file gets no text here: showPreview() reads the header again and shows it locked.
    if (!(secret && secret->state.isSecretPayload)) {
        text = readUtf8File(match.url.toLocalFile()).value_or(previewUnavailableText());
    }
    layout->addWidget(preview->view(), 0, 0);
    preview->showPreview(file, text, match.rootURL, SystemService::modificationDate(match.url));

    //: Opens a note
    auto* open = new QPushButton(tr("Open"), popover);
    connect(open, &QPushButton::clicked, this, &NoteViewController::openLinkedFilePreviewNote);
    // Same cell as the preview, so the button lies over it; made after the preview's view joined
    // the popover, it is in front.
    layout->addWidget(open, 0, 0, Qt::AlignTop | Qt::AlignRight);
    open->setContentsMargins(0, openButtonMargin, openButtonMargin, 0);

    linkedFilePreview_ = std::move(preview);
    linkedFilePreviewPopover_ = popover;

    const auto context = MDFileTokenContext::make(textView_->string(), characterIndex);
    const QRect anchor =
        rectForCharacterRange(context ? context->contentRange : Range(characterIndex, 1));
    const QPoint below = textView_->viewport()->mapToGlobal(anchor.bottomLeft());
    popover->move(below);
    popover->show();
}

void NoteViewController::openLinkedFilePreviewNote() {
    if (!linkedFilePreviewPopover_ || !linkedFilePreview_ || !linkedFilePreview_->fileModel()) {
        return;
    }
    const QUrl url = linkedFilePreview_->fileModel()->url();
    linkedFilePreviewPopover_->close();
    if (environment_.openLinkedNote) {
        environment_.openLinkedNote(url);
    }
}

// Gives the place of a range in viewport coordinates. A location outside the text, such as its
// very end, yields a thin rect at the text's origin without asking the layout. An empty range is
// measured as the one character at its location.
QRect NoteViewController::rectForCharacterRange(Range range) {
    const double lineHeight = std::max(1.0, textView_->baseFont.pointSizeF());
    QRectF rect(textView_->textContainerOrigin(), QSizeF(1, lineHeight));
    const auto length = std::int64_t(textView_->string().size());
    if (range.location >= 0 && range.location < length) {
        LayoutManager* layout = textView_->layoutManager();
        const Range glyphs = layout->glyphRangeForCharacterRange(
            Range(range.location, std::max<std::int64_t>(range.length, 1)));
        rect = layout->boundingRectForGlyphRange(glyphs, textView_->textContainer())
                   .translated(textView_->textContainerOrigin());
        rect.setWidth(std::max(1.0, rect.width()));
        rect.setHeight(std::max(lineHeight, rect.height()));
    }
    // Scrolling is taken off last: a rect at y 900 in the text, with the visible part starting at
    // 700, ends up at 200.
    return rect.translated(-textView_->documentVisibleRect().topLeft()).toAlignedRect();
}

} // namespace quillmar
