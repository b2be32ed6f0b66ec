#pragma once

#include "documents/FilePreviewKind.h"
#include "platform/core/Dispatch.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace quillmar {

// Previews one file inside the application, filling the view: an image, the
// pages of a PDF (loaded off the main thread, with a loading label meanwhile), the start of a plain
// text file (readPreviewText()), an audio or video player that waits to be started, or else the
// file's icon and name with a button that opens it with the desktop's default application. The kind
// comes from filePreviewKind(); content of that kind that cannot be decoded (a damaged image, a
// locked PDF), or that MediaFileReader refuses, falls back to the icon. Nothing in the file is ever
// run. Main thread only; the file is read on it, within the bounds the previews set, except for a
// PDF's load, which can scan the whole of a damaged file.
class FilePreviewView : public QWidget {
    Q_OBJECT
public:
    // Opens a file with the desktop; QDesktopServices by default.
    using Opener = std::function<void(const QUrl&)>;

    explicit FilePreviewView(QWidget* parent = nullptr);
    ~FilePreviewView() override;

    // Previews the file at url (a local file URL; anything else shows the
    // icon), replacing what was shown.
    void setPreviewItem(const QUrl& url);
    const QUrl& previewItem() const { return previewItem_; }

    // Reads the file again and shows what it holds now. A file that is gone
    // keeps its last preview.
    void refreshPreviewItem();

    // Ends the preview: stops playback, closes the file and shows nothing.
    void closePreview();

    // What is shown: the kind of the preview, other for the icon, none while
    // a PDF loads, once closed (or before an item was set).
    std::optional<FilePreviewKind> shownKind() const { return shownKind_; }
    // A PDF is being loaded, and the loading label shows in its place.
    bool isLoading() const { return pendingLoad_.has_value(); }
    QWidget* contentView() const { return content_; }

    void setDefaultApplicationOpener(Opener opener) { opener_ = std::move(opener); }

private:
    void showContent(std::optional<FilePreviewKind> kind, QWidget* content);
    void loadPdf(const QString& path);
    void showIcon(const QString& path);
    void cancelPendingLoad();

    QUrl previewItem_;
    QPointer<QWidget> content_;
    std::optional<FilePreviewKind> shownKind_;
    Opener opener_;
    // The load under way, cancelled when another item or nothing is shown.
    std::optional<dispatch::CancellationFlag> pendingLoad_;
};

} // namespace quillmar
