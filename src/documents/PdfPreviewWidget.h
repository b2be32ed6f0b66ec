#pragma once

#include "platform/core/Dispatch.h"

#include <QString>
#include <QWidget>
#include <memory>

class QIODevice;
class QPdfDocument;
class QPdfView;
class QThread;

namespace quillmar {

// A PDF file loaded for display, ready to be shown on the thread it was
// handed to.
struct LoadedPdf {
    LoadedPdf(std::unique_ptr<QIODevice> content, std::unique_ptr<QPdfDocument> document);
    ~LoadedPdf();

    // The open file, which the document reads pages from as they show.
    std::unique_ptr<QIODevice> content;
    std::unique_ptr<QPdfDocument> document;
};

// The pages of a PDF file, one below the other, fitted to the width.
class PdfPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // How much of a file its load may read. A well-formed file of any size
    // loads from its cross-reference table, a small part of it; a damaged or
    // half-downloaded one makes the reader look for its objects in every
    // byte, which for hundreds of megabytes takes seconds, all the while
    // holding the PDF library that every document shares.
    static constexpr qint64 loadReadLimit = 32LL * 1024 * 1024;

    // Loads the file, on any thread, and hands the result to the thread
    // owner; none when it is no PDF that can be read without a password
    // within loadReadLimit, no file that MediaFileReader opens, or when the
    // load was cancelled, which ends it at its next read.
    static std::unique_ptr<LoadedPdf>
    load(const QString& path, const dispatch::CancellationFlag& cancellation, QThread* owner);

    explicit PdfPreviewWidget(LoadedPdf&& loaded);
    ~PdfPreviewWidget() override;

    int pageCount() const;

private:
    std::unique_ptr<QIODevice> content_;
    QPdfDocument* document_;
    QPdfView* pdfView_;
};

} // namespace quillmar
