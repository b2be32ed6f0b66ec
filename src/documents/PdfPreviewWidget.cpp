#include "documents/PdfPreviewWidget.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace quillmar {

std::unique_ptr<PdfPreviewWidget> PdfPreviewWidget::open(const QString& path) {
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() == 0) {
        return nullptr;
    }
    return std::unique_ptr<PdfPreviewWidget>(new PdfPreviewWidget(document.release()));
}

PdfPreviewWidget::PdfPreviewWidget(QPdfDocument* document)
    : document_(document)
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
    // The view lets go of the document before the document closes its file.
    pdfView_->setDocument(nullptr);
    document_->close();
}

int PdfPreviewWidget::pageCount() const {
    return document_->pageCount();
}

} // namespace quillmar
