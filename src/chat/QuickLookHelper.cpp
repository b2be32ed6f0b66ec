#include "chat/QuickLookHelper.h"

#include "documents/FilePreviewView.h"
#include "theme/Alert.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QVBoxLayout>

namespace quillmar {

QuickLookHelper::QuickLookHelper(QUrl fileURL, QWidget* window)
    : fileURL_(std::move(fileURL))
    , window_(window) {}

void QuickLookHelper::show() const {
    if (!QFileInfo::exists(fileURL_.toLocalFile())) {
        showAlert(QCoreApplication::translate("QuickLookHelper", "Error", "Alert title"),
                  QCoreApplication::translate("QuickLookHelper", "File does not exist at %1",
                                              "Alert message")
                      .arg(fileURL_.toLocalFile()));
        return;
    }
    // A dialog with the main window as its transient parent, so that it is
    // placed over the window on every desktop; it deletes itself on close.
    auto* panel = new QDialog(window_);
    panel->setObjectName(QStringLiteral("quickLookPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QFileInfo(fileURL_.toLocalFile()).fileName());
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* preview = new FilePreviewView(panel);
    preview->setPreviewItem(fileURL_);
    layout->addWidget(preview);
    panel->resize(640, 480);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

} // namespace quillmar
