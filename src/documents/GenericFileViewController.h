#pragma once

#include "documents/FilePreviewView.h"
#include "platform/core/FileTime.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/ViewController.h"

#include <QPointer>
#include <memory>
#include <optional>

class QGridLayout;

namespace quillmar {

class FileModel;

// Shows a file that is neither note, chat, board nor plain text in the centre
// pane: a preview filling the pane (FilePreviewView), or a centred
// placeholder when the item is missing or a folder. A fade strip lies over
// the top edge of either. The host sets fileModel and modifiedDate, then
// calls showPreview() once the view is loaded (before that, loading the view
// shows it), and calls reloadIfFileChanged() when the file may have changed.
class GenericFileViewController : public ViewController {
    Q_OBJECT
public:
    // The height of the fade strip along the top edge.
    static constexpr int topFadeHeight = 45;

    explicit GenericFileViewController(QObject* parent = nullptr);
    // Closes the preview, which stops playback and closes the file.
    ~GenericFileViewController() override;

    const std::shared_ptr<FileModel>& fileModel() const { return fileModel_; }
    void setFileModel(std::shared_ptr<FileModel> fileModel) { fileModel_ = std::move(fileModel); }

    // The file's modification date when it was last shown; none when it
    // could not be read.
    const std::optional<FileTime>& modifiedDate() const { return modifiedDate_; }
    void setModifiedDate(std::optional<FileTime> date) { modifiedDate_ = date; }

    // At most one of the preview and the placeholder is present.
    FilePreviewView* previewView() const { return previewView_; }
    QWidget* fallbackView() const { return fallbackView_; }
    EdgeTopFadeContainerView* topFadeView() const { return topFadeView_; }

    // Clears what is shown, then previews the file of fileModel when one
    // exists there and is no folder, otherwise shows the placeholder "Preview
    // is not available for this file."; the fade strip goes on top. Loads the
    // view when needed.
    void showPreview(const FileModel& fileModel);

    // Compares the file's modification date now with modifiedDate. When they
    // differ (one of them absent counts as different), records the new date
    // and refreshes a shown preview; a shown placeholder stays until the
    // next showPreview(). Nothing without a file model.
    void reloadIfFileChanged();

    // The base colours, then the pane's content background.
    void applyTheme() override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void clear();
    void showPlaceholder();
    void addTopFade();

    // Every part of the pane shares its one cell: the preview and the
    // placeholder fill it, the fade strip lies along its top.
    QGridLayout* paneLayout_ = nullptr;
    std::shared_ptr<FileModel> fileModel_;
    std::optional<FileTime> modifiedDate_;
    QPointer<FilePreviewView> previewView_;
    QPointer<QWidget> fallbackView_;
    QPointer<EdgeTopFadeContainerView> topFadeView_;
};

} // namespace quillmar
