#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QIODevice;
class QPdfDocument;
class QPdfView;

namespace quillmar {

// The pages of a PDF file, one below the other, fitted to the width.
class PdfPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // The file opened for display; none when it is no PDF that can be read
    // without a password, or no file that MediaFileReader opens.
    static std::unique_ptr<PdfPreviewWidget> open(const QString& path);
    ~PdfPreviewWidget() override;

    int pageCount() const;

private:
    PdfPreviewWidget(std::unique_ptr<QIODevice> content, QPdfDocument* document);

    // The open file, which the document reads pages from as they show.
    std::unique_ptr<QIODevice> content_;
    QPdfDocument* document_;
    QPdfView* pdfView_;
};

} // namespace quillmar
