#include "documents/PdfPreviewWidget.h"

#include "widgets/MediaFileReader.h"

#include <QIODevice>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// A PDF file as its reader sees it while it loads: reads past the load's
// limit, or any read once the load is cancelled, fail, which ends the load.
// Once loaded, pages read what they need without a limit.
class LoadBoundedFile : public QIODevice {
public:
    LoadBoundedFile(std::unique_ptr<QIODevice> file, dispatch::CancellationFlag cancellation)
        : file_(std::move(file))
        , cancellation_(std::move(cancellation)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Lifts the limit and hands the file, with the file it reads, to the
    // thread that shows the document.
    void endLoading(QThread* owner) {
        isLoading_ = false;
        file_->moveToThread(owner);
        moveToThread(owner);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return file_->size(); }
    bool seek(qint64 position) override {
        return QIODevice::seek(position) && file_->seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maximum) override {
        if (isLoading_ &&
            (cancellation_.isCancelled() || readDuringLoad_ >= PdfPreviewWidget::loadReadLimit)) {
            return -1;
        }
        const qint64 read = file_->read(data, maximum);
        readDuringLoad_ += std::max<qint64>(read, 0);
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> file_;
    dispatch::CancellationFlag cancellation_;
    bool isLoading_ = true;
    qint64 readDuringLoad_ = 0;
};

} // namespace

LoadedPdf::LoadedPdf(std::unique_ptr<QIODevice> content, std::unique_ptr<QPdfDocument> document)
    : content(std::move(content))
    , document(std::move(document)) {}

LoadedPdf::~LoadedPdf() {
    // The document lets go of its content before the content goes.
    if (document) {
        document->close();
    }
}

std::unique_ptr<LoadedPdf> PdfPreviewWidget::load(const QString& path,
                                                  const dispatch::CancellationFlag& cancellation,
                                                  QThread* owner) {
    auto file = MediaFileReader::openPdf(path);
    if (!file) {
        return nullptr;
    }
    auto content = std::make_unique<LoadBoundedFile>(std::move(*file), cancellation);
    // A file, which is random-access, loads at once.
    auto document = std::make_unique<QPdfDocument>();
    document->load(content.get());
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() == 0) {
        return nullptr;
    }
    content->endLoading(owner);
    document->moveToThread(owner);
    return std::make_unique<LoadedPdf>(std::move(content), std::move(document));
}

PdfPreviewWidget::PdfPreviewWidget(LoadedPdf&& loaded)
    : content_(std::move(loaded.content))
    , document_(loaded.document.release())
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
