#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace quillmar {

// The modal questions of the media widget. Each member runs the application's
// dialog unless a test puts an answer of its own in its place.
struct MDMediaDialogs {
    enum class DeletionChoice { moveToTrash, removeReference, cancel };

    // An "Error" alert with the reason.
    std::function<void(const QString& text)> showError;
    // "Delete Media Attachment?" for the file name.
    std::function<DeletionChoice(const QString& fileName)> confirmDeletion;
    // "Move Replaced Media to Trash?" for the file name; true for "Move to Trash".
    std::function<bool(const QString& fileName)> confirmTrashingReplaced;
    // The file panel: one media file of the given extensions, opened in the
    // folder when given; calls back with the chosen file, or not at all.
    std::function<void(QWidget* parent, const QString& folder, const QStringList& extensions,
                       std::function<void(const QUrl&)> chosen)>
        chooseMediaFile;

    // The application's dialogs.
    static MDMediaDialogs standard();
    // The dialogs every media widget uses; tests replace them.
    static MDMediaDialogs& shared();
};

} // namespace quillmar
