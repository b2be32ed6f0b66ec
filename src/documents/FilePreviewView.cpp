#include "documents/FilePreviewView.h"

#include "documents/FileIconPreviewWidget.h"
#include "documents/ImagePreviewWidget.h"
#include "documents/MediaPreviewWidget.h"
#include "documents/PdfPreviewWidget.h"
#include "documents/PreviewText.h"
#include "documents/TextPreviewWidget.h"
#include "widgets/MediaFileReader.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QVBoxLayout>

namespace quillmar {

FilePreviewView::FilePreviewView(QWidget* parent)
    : QWidget(parent)
    , opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FilePreviewView::~FilePreviewView() = default;

void FilePreviewView::setPreviewItem(const QUrl& url) {
    previewItem_ = url;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const FilePreviewKind kind = path.isEmpty() ? FilePreviewKind::other : filePreviewKind(path);
    switch (kind) {
    case FilePreviewKind::image:
        if (auto image = ImagePreviewWidget::load(path)) {
            return showContent(kind, new ImagePreviewWidget(std::move(*image)));
        }
        break;
    case FilePreviewKind::pdf:
        if (auto pdf = PdfPreviewWidget::open(path)) {
            return showContent(kind, pdf.release());
        }
        break;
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
    auto* icon = new FileIconPreviewWidget(path);
    connect(icon, &FileIconPreviewWidget::openRequested, this, [this] { opener_(previewItem_); });
    showContent(FilePreviewKind::other, icon);
}

void FilePreviewView::refreshPreviewItem() {
    if (previewItem_.isLocalFile() && !QFileInfo::exists(previewItem_.toLocalFile())) {
        return;
    }
    setPreviewItem(previewItem_);
}

void FilePreviewView::closePreview() {
    delete content_.data();
    shownKind_.reset();
}

void FilePreviewView::showContent(FilePreviewKind kind, QWidget* content) {
    closePreview();
    content_ = content;
    shownKind_ = kind;
    layout()->addWidget(content);
}

} // namespace quillmar
