/*
 * Keeps one list of opened file URLs and a position in it. push() cuts the list after the position
 * and appends, goBack() and goForward() only move the position, and itemDidMove() rewrites entries
 * where they stand. The can-go tests and the moves scan the same way, so a true answer means the
 * matching move succeeds as long as the disk has not changed in between.
 */
#include "app/shell/NavigationHistory.h"

#include "storage/ItemNames.h"

#include <QFileInfo>

namespace quillmar {

namespace {

QUrl standardizedFileUrl(const QUrl& url) {
    return QUrl::fromLocalFile(standardizedPath(url));
}

} // namespace

bool NavigationHistory::exists(qsizetype position) const {
    // A plain existence test: a board package is a folder and counts.
    return QFileInfo::exists(urls_.at(position).toLocalFile());
}

bool NavigationHistory::canGoBack() const {
    for (qsizetype position = index_ - 1; position >= 0; --position) {
        if (exists(position)) {
            return true;
        }
    }
    return false;
}

bool NavigationHistory::canGoForward() const {
    for (qsizetype position = index_ + 1; position < urls_.size(); ++position) {
        if (exists(position)) {
            return true;
        }
    }
    return false;
}

// Comparing standardized URLs catches another spelling of the current path. At position -1 the
// resize gives an empty list. With 100 entries and the last one current, the append makes 101, one
// is removed from the front and the position becomes 99.
void NavigationHistory::push(const QUrl& url) {
    const QUrl standardized = standardizedFileUrl(url);
    if (index_ >= 0 && index_ < urls_.size() && urls_.at(index_) == standardized) {
        return;
    }
    urls_.resize(index_ + 1);
    urls_.append(standardized);
    if (urls_.size() > maximumEntries) {
        urls_.remove(0, urls_.size() - maximumEntries);
    }
    index_ = urls_.size() - 1;
}

std::optional<QUrl> NavigationHistory::goBack() {
    for (qsizetype position = index_ - 1; position >= 0; --position) {
        if (exists(position)) {
            index_ = position;
            return urls_.at(position);
        }
    }
    return std::nullopt;
}

std::optional<QUrl> NavigationHistory::goForward() {
    for (qsizetype position = index_ + 1; position < urls_.size(); ++position) {
        if (exists(position)) {
            index_ = position;
            return urls_.at(position);
        }
    }
    return std::nullopt;
}

void NavigationHistory::itemDidMove(const QUrl& from, const QUrl& to) {
    for (QUrl& entry : urls_) {
        if (const auto moved = rebasedUrl(entry, from, to)) {
            entry = standardizedFileUrl(*moved);
        }
    }
}

} // namespace quillmar
