/*
 * Puts one media widget on a text view that records the rewrites and height changes the widget
 * asks for, so that a test can drive the widget and then read what it wanted of the note. A test
 * calls show, which builds the widget and passes the text to bind; bind parses it, wraps the first
 * image token in an attachment and reloads. The dialogs and the image cache are shared beyond one
 * widget, so set-up and tear-down put both back in a known state.
 */
#pragma once

#include "WidgetFixture.h"
#include "markdown/MDMediaSizeCache.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/MDMediaAttachmentView.h"
#include "widgets/MDMediaDialogs.h"
#include "widgets/MDMediaImageCache.h"
#include "widgets/MDMediaViewController.h"

#include <QStringList>
#include <memory>

namespace quillmar::test {

// A markdown view that hosts media widgets and records what they ask of it.
// Its rewrites succeed unless a test refuses them; it hosts no tables.
class RecordingMediaHost : public QMTextView, public InlineWidgetHost {
public:
    using QMTextView::QMTextView;

    TableWidgetController* insertTableRow(std::int64_t, int) override { return nullptr; }
    TableWidgetController* deleteTableRow(std::int64_t, int) override { return nullptr; }
    TableWidgetController* insertTableColumn(std::int64_t, int) override { return nullptr; }
    TableWidgetController* deleteTableColumn(std::int64_t, int) override { return nullptr; }
    TableWidgetController* deleteTable(std::int64_t, std::optional<std::int64_t>&) override {
        return nullptr;
    }
    TableWidgetController* updateTableCell(std::int64_t, int, int, const QString&,
                                           const QString&) override {
        return nullptr;
    }

    // The calls are counted apart from the value, since an empty value can mean either that no
    // call came or that the override was taken back.
    void setLiveMediaHeight(std::optional<double> height, MediaWidgetController&) override {
        liveHeight = height;
        liveHeightCalls++;
    }
    void relayoutResizedMedia(const QString& key) override { resizedKeys << key; }
    // Like the other rewrites here, records what was asked even when it answers false, and leaves
    // the markdown as it is. After a true answer the attachment therefore still describes the old
    // link.
    bool setMediaWidth(double width, const MessageAttachmentPointer&) override {
        writtenWidth = width;
        return acceptsRewrites;
    }
    bool setMediaAlignment(MDMediaAlignment alignment, const MessageAttachmentPointer&) override {
        writtenAlignment = alignment;
        return acceptsRewrites;
    }
    bool replaceMediaPath(const QString& path, const MessageAttachmentPointer&) override {
        writtenPath = path;
        return acceptsRewrites;
    }
    MessageAttachmentPointer mediaAttachment(const MessageAttachmentPointer& attachment) override {
        return attachment;
    }
    bool replaceAttachmentText(const MessageAttachmentPointer&, const QString& markdown) override {
        writtenText = markdown;
        return acceptsRewrites;
    }

    bool acceptsRewrites = true;
    std::optional<double> liveHeight;
    int liveHeightCalls = 0;
    QStringList resizedKeys;
    std::optional<double> writtenWidth;
    std::optional<MDMediaAlignment> writtenAlignment;
    std::optional<QString> writtenPath;
    std::optional<QString> writtenText;
};

// One media widget over the first image link of a note saved in a temporary
// folder, placed on a 500 × 300 line of the host, with dialogs that answer
// what the test says and remember what they were asked.
class MediaWidgetFixture : public WidgetFixture<RecordingMediaHost> {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Copied before the callbacks below replace the shared ones; copied later, tear-down would
        // put back lambdas that hold a fixture already gone.
        savedDialogs = MDMediaDialogs::shared();
        MDMediaDialogs& dialogs = MDMediaDialogs::shared();
        dialogs.showError = [this](const QString& text) { errors << text; };
        dialogs.confirmDeletion = [this](const QString& name) {
            asked << name;
            return deletionChoice;
        };
        dialogs.confirmTrashingReplaced = [this](const QString& name) {
            asked << name;
            return trashesReplaced;
        };
        // Answers before it returns. An empty chosenFile plays a panel that was cancelled: it is
        // counted, but chosen is not called.
        dialogs.chooseMediaFile = [this](QWidget*, const QString&, const QStringList&,
                                         std::function<void(const QUrl&)> chosen) {
            panelsShown++;
            if (!chosenFile.isEmpty())
                chosen(chosenFile);
        };
        notePath = folder.write(QStringLiteral("notes/note.md"), "");
        view->mediaAttachmentNoteURL = QUrl::fromLocalFile(notePath);
        MDMediaViewController::imageCache().clear();
    }
    void TearDown() override {
        // The widget goes first, while the view it points at and the test's dialog answers are
        // still there.
        widget.reset();
        MDMediaDialogs::shared() = savedDialogs;
        MDMediaViewController::imageCache().clear();
        WidgetFixture::TearDown();
    }

    // Writes a file beside the note (path relative to the note's folder).
    QString writeBesideNote(const QString& relativePath, const QByteArray& bytes) {
        return folder.write(QStringLiteral("notes/") + relativePath, bytes);
    }

    // Shows the first image link of the markdown in a new widget.
    MDMediaViewController& show(const QString& markdown) {
        // A new widget on each call, so what an earlier one remembered, such as a failed link, is
        // gone, while the shared image cache stays filled.
        widget = std::make_unique<MDMediaViewController>();
        widget->view()->setParent(view->viewport());
        // Expected frames in the tests are worked out from these numbers: a picture 50 high sits
        // at y = (300 − 50) / 2 = 125.
        widget->view()->setGeometry(0, 0, 500, 300);
        widget->view()->show();
        widget->textView = view.get();
        bind(markdown);
        return *widget;
    }
    // Points the widget at the first image link of another markdown text.
    void bind(const QString& markdown) {
        // Keeps the widget, unlike show, so that a test can change the link under a load that is
        // still running. Needs a widget from show, as the pointer is null before.
        const MDToken token = firstOf(setMarkdown(markdown), MDTokenKind::image);
        widget->attachment =
            std::make_shared<MessageAttachment>(token.range(), MessageAttachmentType::media, token);
        widget->reloadMedia();
        widget->layoutControls();
    }
    bool waitForKind(MDMediaKind kind) {
        // Pictures may be decoded after show has returned, so a test waits here before it reads
        // sizes or frames.
        return waitUntil([&] { return widget->loadedMediaKind() == kind; });
    }
    MDMediaAttachmentView& mediaView() { return *widget->attachmentView(); }
    QString keyOf(const QString& link) { return view->mediaCacheKey(link); }

    QString notePath;
    std::unique_ptr<MDMediaViewController> widget;
    MDMediaDialogs savedDialogs;
    QStringList errors;
    QStringList asked;
    // The defaults decline: a test has to ask for a deletion or a trashing.
    MDMediaDialogs::DeletionChoice deletionChoice = MDMediaDialogs::DeletionChoice::cancel;
    bool trashesReplaced = false;
    QUrl chosenFile;
    int panelsShown = 0;
};

} // namespace quillmar::test
