/*
 * Shows a file in a one-cell pane, either as a preview or as a placeholder, with a fade strip over
 * its top. showPreview() loads the view, clears the old parts and builds new ones, while
 * reloadIfFileChanged() keeps the preview widget and only has it read the file again when the date
 * differs. The parts are held in QPointers, so they read null once they are deleted here or along
 * with the pane.
 */
#include "documents/GenericFileViewController.h"

#include "documents/FilePreviewView.h"
#include "storage/DirectoryListing.h"
#include "storage/FileModel.h"
#include "storage/SystemService.h"
#include "theme/DynamicThemeColor.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/ThemeService.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// The placeholder keeps at least this distance from the pane's sides.
constexpr int placeholderSideMargin = 24;
constexpr int placeholderMaximumLines = 2;

} // namespace

GenericFileViewController::GenericFileViewController(QObject* parent)
    : ViewController(parent) {}

GenericFileViewController::~GenericFileViewController() {
    if (previewView_) {
        previewView_->closePreview();
    }
}

QWidget* GenericFileViewController::loadView() {
    auto* view = new QWidget;
    paneLayout_ = new QGridLayout(view);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    return view;
}

void GenericFileViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // A file model set before the view was loaded gets shown here.
    if (fileModel_) {
        showPreview(*fileModel_);
    }
}

void GenericFileViewController::applyTheme() {
    ViewController::applyTheme();
    // view() loads the pane when needed, so without this check a theme change would build it
    // early.
    if (!isViewLoaded()) {
        return;
    }
    QWidget* pane = view();
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window,
                     ThemeService::shared().color(ThemeColorKey::commonBackground));
    pane->setPalette(palette);
}

void GenericFileViewController::showPreview(const FileModel& fileModel) {
    // Comes first because loadView() creates paneLayout_. Loading can itself show a preview
    // through viewDidLoad(), so clear() has to follow.
    view();
    clear();
    const QUrl& url = fileModel.url();
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()) && !isDirectory(url)) {
        auto* preview = new FilePreviewView;
        preview->setPreviewItem(url);
        paneLayout_->addWidget(preview, 0, 0);
        previewView_ = preview;
        addTopFade();
    } else {
        showPlaceholder();
    }
}

void GenericFileViewController::reloadIfFileChanged() {
    if (!fileModel_) {
        return;
    }
    const std::optional<FileTime> current = SystemService::modificationDate(fileModel_->url());
    // Two absent dates are equal, so a file that stays missing causes no refresh. When it returns,
    // its date differs from the absent one and the preview is read again.
    if (current == modifiedDate_) {
        return;
    }
    modifiedDate_ = current;
    if (previewView_) {
        previewView_->refreshPreviewItem();
    }
}

void GenericFileViewController::clear() {
    if (previewView_) {
        previewView_->closePreview();
    }
    delete previewView_.data();
    delete fallbackView_.data();
    delete topFadeView_.data();
}

void GenericFileViewController::showPlaceholder() {
    //: File preview
    auto* label = new QLabel(tr("Preview is not available for this file."));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Two lines of the label's current font: with a line spacing of 18 the label is at most 36
    // pixels high.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * placeholderMaximumLines);
    setThemeColor(label, DynamicThemeColor::themeSecondaryText);

    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(placeholderSideMargin, 0, placeholderSideMargin, 0);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    paneLayout_->addWidget(stack, 0, 0);
    fallbackView_ = stack;
    addTopFade();
}

void GenericFileViewController::addTopFade() {
    auto* fade = new EdgeTopFadeContainerView;
    fade->setFixedHeight(topFadeHeight);
    paneLayout_->addWidget(fade, 0, 0, Qt::AlignTop);
    // The strip shares its cell with the content and must be the topmost sibling to be painted
    // over it.
    fade->raise();
    topFadeView_ = fade;
}

} // namespace quillmar
