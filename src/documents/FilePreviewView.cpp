/*
 * Picks a preview widget by a file's kind and keeps at most one content widget in a margin-free
 * layout. Images, text and media are read and built at once in setPreviewItem(); a PDF gets a
 * label first, loads on a pool thread and comes back to the main thread for its widget. Each of
 * these paths ends in showContent(), which closes the former content and cancels a load still
 * under way.
 */
#include "documents/FilePreviewView.h"

#include "documents/FileIconPreviewWidget.h"
#include "documents/ImagePreviewWidget.h"
#include "documents/MediaPreviewWidget.h"
#include "documents/PdfPreviewWidget.h"
#include "documents/PreviewText.h"
#include "documents/TextPreviewWidget.h"
#include "theme/DynamicThemeColor.h"
#include "widgets/MDMediaDecoder.h"
#include "widgets/MediaFileReader.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

namespace quillmar {

FilePreviewView::FilePreviewView(QWidget* parent)
    : QWidget(parent)
    , opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FilePreviewView::~FilePreviewView() {
    cancelPendingLoad();
}

void FilePreviewView::setPreviewItem(const QUrl& url) {
    // Stored first because the icon's button passes previewItem_ to the opener when clicked, not
    // the path known here.
    previewItem_ = url;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const FilePreviewKind kind = path.isEmpty() ? FilePreviewKind::other : filePreviewKind(path);
    switch (kind) {
    case FilePreviewKind::image:
        if (auto image = ImagePreviewWidget::load(path)) {
            return showContent(kind, new ImagePreviewWidget(std::move(*image)));
        }
        // The kind came from the type alone, so a damaged image still gets here and ends at the
        // icon below.
        break;
    case FilePreviewKind::pdf:
        return loadPdf(path);
    case FilePreviewKind::text:
        if (auto text = readPreviewText(path)) {
            return showContent(kind, new TextPreviewWidget(*text));
        }
        break;
    case FilePreviewKind::media:
        // Audio and video alike: the player streams the file.
        if (MediaFileReader::check(path, MDMediaKind::video)) {
            return showContent(kind, new MediaPreviewWidget(url));
        }
        break;
    case FilePreviewKind::other:
        break;
    }
    showIcon(path);
}

void FilePreviewView::showIcon(const QString& path) {
    auto* icon = new FileIconPreviewWidget(path);
    connect(icon, &FileIconPreviewWidget::openRequested, this, [this] { opener_(previewItem_); });
    showContent(FilePreviewKind::other, icon);
}

void FilePreviewView::loadPdf(const QString& path) {
    auto* loading = new QLabel(mediaStatusText(MDMediaKind::pdf));
    loading->setAlignment(Qt::AlignCenter);
    setThemeColor(loading, DynamicThemeColor::themeSecondaryText);
    // Has to run before pendingLoad_ is set: showContent() cancels whatever load is pending, which
    // would otherwise be this one.
    showContent(std::nullopt, loading);
    const dispatch::CancellationFlag cancellation;
    pendingLoad_ = cancellation;
    // On the media decoders' threads, whose work is bounded: the load reads
    // no more than PdfPreviewWidget::loadReadLimit.
    MDMediaDecoder::pool().start([self = QPointer(this), path, cancellation, owner = thread()] {
        std::shared_ptr<LoadedPdf> loaded = PdfPreviewWidget::load(path, cancellation, owner);
        dispatch::runOnMainThread([self, path, cancellation, loaded = std::move(loaded)] {
            // self is null once the view is destroyed; the flag covers a view that lives on but
            // has moved to another item or was closed.
            if (!self || cancellation.isCancelled()) {
                return;
            }
            // Reset without cancelling, so that closePreview(), reached through showContent(),
            // finds no load to cancel.
            self->pendingLoad_.reset();
            if (loaded) {
                self->showContent(FilePreviewKind::pdf, new PdfPreviewWidget(std::move(*loaded)));
            } else {
                self->showIcon(path);
            }
        });
    });
}

void FilePreviewView::cancelPendingLoad() {
    if (pendingLoad_) {
        pendingLoad_->cancel();
        pendingLoad_.reset();
    }
}

void FilePreviewView::refreshPreviewItem() {
    if (previewItem_.isLocalFile() && !QFileInfo::exists(previewItem_.toLocalFile())) {
        return;
    }
    setPreviewItem(previewItem_);
}

void FilePreviewView::closePreview() {
    cancelPendingLoad();
    // Deleting null is harmless, and the QPointer reads null afterwards, so closing twice is fine.
    delete content_.data();
    shownKind_.reset();
}

void FilePreviewView::showContent(std::optional<FilePreviewKind> kind, QWidget* content) {
    closePreview();
    content_ = content;
    shownKind_ = kind;
    layout()->addWidget(content);
}

} // namespace quillmar
