#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillmar {

// Which directory on disk a folder is, whatever path reached it. A walk that
// meets the same directory twice has come round a loop of symbolic links.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

struct DirectoryIdentityHash {
    std::size_t operator()(const DirectoryIdentity& identity) const {
        return std::hash<std::uint64_t>()(identity.inode * 31 + identity.device);
    }
};

// How an entry shows in the tree; also its rank in the display order.
enum class DirectoryEntryKind { Folder = 0, KanbanPackage = 1, File = 2 };

struct DirectoryEntry {
    QUrl url;
    DirectoryEntryKind kind = DirectoryEntryKind::File;
    // Set when the entry's name is not valid UTF-8: its real path in the file
    // system's bytes, since the URL can only hold a stand-in (U+FFFD for each
    // bad byte).
    std::optional<QByteArray> undecodableNativePath;
    // Whether the entry is a symbolic link (its kind is that of what it names).
    bool isLink = false;
};

struct DirectoryListing {
    // None when nothing could be listed.
    std::optional<DirectoryIdentity> identity;
    // In display order.
    std::vector<DirectoryEntry> entries;
};

// Whether url is a file URL of an existing directory (symbolic links followed).
bool isDirectory(const QUrl& url);

// Whether a name carries the extension "kanban" in any letter case.
bool hasKanbanExtension(QStringView name);

// A folder's visible entries in display order: folders, then kanban packages
// (directories with the extension "kanban"), then everything else, each group
// by name under the current locale, ignoring case; equal names keep the
// listing's order. Hidden entries (names starting with ".") are left out;
// with LeftWriteTemporaries::settle, temporary files of saves that a killed
// process left behind among them are settled (settleStaleWriteTemporary()),
// and a file one of them became is listed. A symbolic link to a folder is listed
// at its target, so the entries' URLs lie below the target. Entries that are
// links, or whose type the file system does not report, are classified by
// following them; an entry that vanished counts as a file. A folder that is
// missing, no directory or unreadable gives an empty listing; the reason is
// written to the console log.
enum class LeftWriteTemporaries { keep, settle };
DirectoryListing listDirectory(const QUrl& folder,
                               LeftWriteTemporaries temporaries = LeftWriteTemporaries::keep);

// The URLs of listDirectory(folder), in its order.
QList<QUrl> sortedDirectoryEntries(const QUrl& folder);

} // namespace quillmar
