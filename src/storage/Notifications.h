#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace quillmar {

class SaveGuard;
struct KeptConflictCopy;

// The application's notification names and user-info keys. Every sender and
// observer uses these constants; no other spelling of a name may appear.
namespace notifications {

// An interface setting changed: object none, user info {"key": setting name},
// plus "fontSizeScale" for the interface font size. Posted by the setters of
// Settings on their caller's thread.
inline constexpr QLatin1StringView settingsChanged{"SettingsChanged"};
// The tree of sources, folders or files changed. After a move or rename the
// user info is fileMovedUserInfo().
inline constexpr QLatin1StringView sourceListUpdated{"SourceListUpdated"};
// A file started or finished loading: object the file model, on the main thread.
inline constexpr QLatin1StringView fileLoadingChanged{"FileLoadingChanged"};
// The content of a note, chat or board was written.
inline constexpr QLatin1StringView searchableContentChanged{"SearchableContentChanged"};
// The theme or the appearance changed.
inline constexpr QLatin1StringView systemThemeUpdated{"SystemThemeUpdated"};
// The hover focus moved to another chat row.
inline constexpr QLatin1StringView mouseMoveFocusUpdated{"MouseMoveFocusUpdated"};
// Never posted: the multi-caret text view hands a notification of this name
// straight to its delegate.
inline constexpr QLatin1StringView textViewSelectionUpdated{"TextViewSelectionUpdated"};
// Unlocked secret content should lock after too long inactive.
inline constexpr QLatin1StringView secretContentAutoLockRequested{"SecretContentAutoLockRequested"};
// The MCP servers were (re)connected; posted on the main thread.
inline constexpr QLatin1StringView mcpListUpdated{"MCPListUpdated"};
// A source's settings file that did not hold settings was kept beside it
// under another name, and a new one was written in its place: object none,
// user info {"path": the settings file, "keptPath": the kept file}. Posted
// on the main thread.
inline constexpr QLatin1StringView sourceSettingsFileKeptAside{"SourceSettingsFileKeptAside"};
// A change of a source's pins could not be written (its folder stayed locked
// by another program, or the write failed); the file keeps its former pins:
// object none, user info {"path": the settings file, "reason": why, for the
// user}. Posted on the main thread.
inline constexpr QLatin1StringView sourceSettingsNotSaved{"SourceSettingsNotSaved"};
// A save found a version of its file that the editor had not seen and kept it
// beside the file: object the file's URL, user info {"conflictCopyURL": the
// copy's URL, "conflictCopyHeldOpen": whether another program still held the
// file open for writing, and so may go on writing into the copy}. Posted by
// the saver on the main thread (postConflictCopyKept()).
inline constexpr QLatin1StringView conflictCopyKept{"ConflictCopyKept"};

// User-info keys.
inline constexpr QLatin1StringView sourceURLKey{"sourceURL"};           // QUrl: old location
inline constexpr QLatin1StringView destinationURLKey{"destinationURL"}; // QUrl: new location
inline constexpr QLatin1StringView settingKey{"key"};                   // QString: which setting
inline constexpr QLatin1StringView fontSizeScaleKey{"fontSizeScale"};   // double: new / old size
inline constexpr QLatin1StringView pathKey{"path"};                     // QString: a file's path
inline constexpr QLatin1StringView keptPathKey{"keptPath"}; // QString: where it was kept
inline constexpr QLatin1StringView reasonKey{"reason"};     // QString: why, for the user

// QUrl: the copy of "ConflictCopyKept".
inline constexpr QLatin1StringView conflictCopyURLKey{"conflictCopyURL"};
// bool: whether the copy of "ConflictCopyKept" was held open by another program.
inline constexpr QLatin1StringView conflictCopyHeldOpenKey{"conflictCopyHeldOpen"};

} // namespace notifications

// {"sourceURL": from, "destinationURL": to}, the user info of every
// "SourceListUpdated" about a moved or renamed item.
QVariantMap fileMovedUserInfo(const QUrl& from, const QUrl& to);

// {"key": key}, plus "fontSizeScale" only when a scale is given.
QVariantMap settingsChangedUserInfo(const QString& key,
                                    std::optional<double> fontSizeScale = std::nullopt);

// Tells that a save kept the version of file it found at copyPath: posts
// "ConflictCopyKept", then "SourceListUpdated" so that the copy shows in the
// sidebar.
void postConflictCopyKept(const QUrl& file, const KeptConflictCopy& copy);
// The same for each copy that the guard of a save of file keeps after the
// save returned, once the bytes of the version it displaced were read
// (SaveGuard::setSettlement()). Each is on record (KeptConflictCopies) from
// then until the main thread tells of it.
void postLaterConflictCopiesKept(SaveGuard& guard, const QUrl& file);

} // namespace quillmar
