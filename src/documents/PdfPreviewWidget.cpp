#include "documents/PdfPreviewWidget.h"

#include "widgets/MediaFileReader.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace quillmar {

std::unique_ptr<PdfPreviewWidget> PdfPreviewWidget::open(const QString& path) {
    auto bytes = MediaFileReader::read(path, MDMediaKind::pdf);
    if (!bytes) {
        return nullptr;
    }
    auto content = std::make_unique<QBuffer>();
    content->setData(std::move(*bytes));
    content->open(QIODevice::ReadOnly);
    // A buffer, which is random-access, loads at once.
    auto document = std::make_unique<QPdfDocument>();
    document->load(content.get());
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() == 0) {
        return nullptr;
    }
    return std::unique_ptr<PdfPreviewWidget>(
        new PdfPreviewWidget(content.release(), document.release()));
}

PdfPreviewWidget::PdfPreviewWidget(QBuffer* content, QPdfDocument* document)
    : content_(content)
    , document_(document)
    , pdfView_(new QPdfView(this)) {
    content_->setParent(this);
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
