#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QPdfDocument;
class QPdfView;

namespace quillmar {

// The pages of a PDF file, one below the other, fitted to the width.
class PdfPreviewWidget : public QWidget {
    Q_OBJECT
public:
    // The file opened for display; none when it is no PDF that can be read
    // without a password.
    static std::unique_ptr<PdfPreviewWidget> open(const QString& path);
    ~PdfPreviewWidget() override;

    int pageCount() const;

private:
    explicit PdfPreviewWidget(QPdfDocument* document);

    QPdfDocument* document_;
    QPdfView* pdfView_;
};

} // namespace quillmar
