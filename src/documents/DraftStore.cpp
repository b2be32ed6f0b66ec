/*
 * Keeps one text in one file of an optional folder. Loading and storing both get their path from
 * filePath(), and nothing is cached, so each call works on the file itself.
 */
#include "documents/DraftStore.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/FileReading.h"
#include "storage/SystemService.h"

#include <QDir>
#include <QFile>

namespace quillmar {

DraftStore::DraftStore()
    : folder_(SystemService::applicationSupportURL(QString())) {}

DraftStore::DraftStore(std::optional<QUrl> folder)
    : folder_(std::move(folder)) {}

std::optional<QString> DraftStore::filePath() const {
    if (!folder_) {
        return std::nullopt;
    }
    return QDir(folder_->toLocalFile()).filePath(fileName);
}

QString DraftStore::load() const {
    const auto path = filePath();
    if (!path) {
        return {};
    }
    return readUtf8File(*path).value_or(QString());
}

bool DraftStore::store(const QString& text) const {
    const auto path = filePath();
    if (!path) {
        return false;
    }
    if (text.isEmpty()) {
        // remove() also fails when there is no file, so storing an empty draft twice still
        // succeeds; only a file that remains counts as failure.
        return QFile::remove(*path) || !QFile::exists(*path);
    }
    return writeFileAtomically(*path, text.toUtf8()).has_value();
}

} // namespace quillmar
