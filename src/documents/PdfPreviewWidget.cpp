#include "documents/PdfPreviewWidget.h"

#include "widgets/MediaFileReader.h"

#include <QIODevice>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace quillmar {

std::unique_ptr<PdfPreviewWidget> PdfPreviewWidget::open(const QString& path) {
    auto content = MediaFileReader::openPdf(path);
    if (!content) {
        return nullptr;
    }
    // A file, which is random-access, loads at once.
    auto document = std::make_unique<QPdfDocument>();
    document->load(content->get());
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() == 0) {
        return nullptr;
    }
    return std::unique_ptr<PdfPreviewWidget>(
        new PdfPreviewWidget(std::move(*content), document.release()));
}

PdfPreviewWidget::PdfPreviewWidget(std::unique_ptr<QIODevice> content, QPdfDocument* document)
    : content_(std::move(content))
    , document_(document)
    , pdfView_(new QPdfView(this)) {
    document_->setParent(this);
    pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    pdfView_->setDocument(document_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pdfView_);
}

PdfPreviewWidget::~PdfPreviewWidget() {
    // The view lets go of the document, and the document of its content,
    // before the content goes.
    pdfView_->setDocument(nullptr);
    document_->close();
    delete document_;
}

int PdfPreviewWidget::pageCount() const {
    return document_->pageCount();
}

} // namespace quillmar
