#pragma once

#include <QUrl>

class QWidget;

namespace quillmar {

// Previews an attached file in a window of its own over the main window,
// which lives until the user closes it.
class QuickLookHelper {
public:
    QuickLookHelper(QUrl fileURL, QWidget* window);

    // Shows the preview, or an alert when the file does not exist.
    void show() const;

    const QUrl& fileURL() const { return fileURL_; }

private:
    QUrl fileURL_;
    QWidget* window_;
};

} // namespace quillmar
