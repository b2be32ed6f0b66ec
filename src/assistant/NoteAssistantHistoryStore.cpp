/*
 * Keeps the note assistant's chats on disk, one folder per item and one JSON file per chat. A map
 * in the root folder leads from an item's standardized path to its folder, and "active.json" in
 * that folder names the chat in use. The operations that take the mutex find the folder through
 * historyFolder() and the chat through activeFileName() or activeChatPath(); those helpers take no
 * lock themselves, though they share the cached map and the files. For a secret item, loading
 * gives a fresh chat, and starting or saving a chat writes nothing.
 */
#include "assistant/NoteAssistantHistoryStore.h"

#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/SecretContentAccess.h"
#include "storage/SystemService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using json = nlohmann::json;

const QString activeFile = QStringLiteral("active.json");
const QString mapFile = QStringLiteral("map.json");
const QString legacyFile = QStringLiteral("chat.json");
// Every field has a fixed width, which lets creationDate() cut the date off the front of a name by
// length alone.
const QString namePattern = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");
// "yyyy-MM-dd_HH-mm-ss-SSS" has 23 characters.
constexpr qsizetype namePatternLength = 23;
// Menu titles are cut to this many user-perceived characters.
constexpr qsizetype titleLength = 48;

// Drops the reason for a failed read: both callers treat an unreadable file like a missing one.
std::optional<QByteArray> readFile(const QString& path) {
    auto bytes = readFileBytes(path);
    return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

std::optional<json> readJSON(const QString& path) {
    const auto bytes = readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    auto value = parseJsonStrictly(*bytes);
    return value ? std::optional(std::move(*value)) : std::nullopt;
}

// With the replace handler, text that is not valid UTF-8 gets replacement characters; the default
// handler would make dump() throw.
std::expected<void, FileError> writeJSON(const QString& path, const json& value) {
    return writeFileAtomically(
        path, QByteArray::fromStdString(value.dump(2, ' ', false, json::error_handler_t::replace)));
}

// Gives nullptr both for a file that cannot be read and for one that does not decode, so callers
// also use it to test whether a file holds a chat.
std::shared_ptr<ChatModel> decodeChatFile(const QString& path) {
    const auto bytes = readFile(path);
    if (!bytes) {
        return nullptr;
    }
    auto chat = ChatModelCodec::decode(QByteArrayView(*bytes));
    return chat ? *chat : nullptr;
}

// With suffix 2, a name reads "2024-03-05_14-07-09-123-2.json". The C locale keeps the digits
// plain whatever the user's language, so that creationDate() can parse them again.
QString fileName(const QDateTime& date, std::optional<int> suffix) {
    QString name = QLocale::c().toString(date, namePattern);
    if (suffix) {
        name += u'-' + QString::number(*suffix);
    }
    return name + QStringLiteral(".json");
}

// Cuts at the count-th grapheme boundary, so an emoji or a letter with combining marks is never
// split. Text with fewer graphemes comes back whole; count must be at least 1.
QString firstGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count) {
            return text.left(finder.position());
        }
    }
    return text;
}

// A history folder's name as the store makes it: a lower-case UUID. Names
// from "map.json" are checked before a folder is deleted by them.
bool isHistoryFolderName(const QString& name) {
    const QUuid uuid = QUuid::fromString(name);
    // fromString() also accepts other spellings, such as braces or upper case. Comparing with the
    // canonical text admits one form alone, which can hold no slash or dots and so cannot lead out
    // of the root folder.
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == name;
}

// The files come in no particular order; newestChatFile() and entries() compare the times
// themselves.
QFileInfoList listedChatFiles(const QString& folder) {
    QFileInfoList kept;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted)) {
        if (NoteAssistantHistoryStore::isValidChatFileName(info.fileName())) {
            kept.append(info);
        }
    }
    return kept;
}

} // namespace

std::shared_ptr<NoteAssistantHistoryStore> NoteAssistantHistoryStore::shared() {
    // The root is handed over as a function and asked for at each use, so building the store
    // touches no folder.
    static const auto store = std::make_shared<NoteAssistantHistoryStore>(
        [] { return SystemService::applicationSupportURL(QStringLiteral("AssistantHistory")); });
    return store;
}

NoteAssistantHistoryStore::NoteAssistantHistoryStore(RootProvider root)
    : root_(std::move(root)) {}

// Refusing a slash keeps the name inside the folder it is joined to. The three bookkeeping names
// are refused so that they are neither listed nor opened as chats.
bool NoteAssistantHistoryStore::isValidChatFileName(const QString& name) {
    return name.endsWith(u".json") && !name.contains(u'/') && name != activeFile &&
           name != mapFile && name != legacyFile;
}

// Reads the first 23 characters and ignores what follows: "2024-03-05_14-07-09-123-2.json" loses
// its ending, leaving 25 characters, and the "-2" is then cut off. A name of another form has no
// date.
std::optional<QDateTime> NoteAssistantHistoryStore::creationDate(const QString& name) {
    const QString base = name.endsWith(u".json") ? name.chopped(5) : name;
    if (base.size() < namePatternLength) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(base.left(namePatternLength), namePattern);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QHash<QString, QString>& NoteAssistantHistoryStore::loadMap() {
    if (cachedMap_) {
        return *cachedMap_;
    }
    // Set before the file is read, so a missing or unreadable map counts as empty and is not
    // looked for again on the next call.
    cachedMap_.emplace();
    const auto root = root_();
    const auto value = root ? readJSON(QDir(root->toLocalFile()).filePath(mapFile)) : std::nullopt;
    // One value that is not a string makes the whole file count as empty; without the test,
    // get<std::string>() would throw on it.
    if (value && value->is_object() &&
        std::all_of(value->begin(), value->end(), [](const json& v) { return v.is_string(); })) {
        for (auto entry = value->begin(); entry != value->end(); ++entry) {
            cachedMap_->insert(QString::fromStdString(entry.key()),
                               QString::fromStdString(entry->get<std::string>()));
        }
    }
    return *cachedMap_;
}

// Needs loadMap() to have run, since it reads cachedMap_ unchecked. A failed write is only logged,
// and the map in memory stays in use.
void NoteAssistantHistoryStore::saveMap() {
    const auto root = root_();
    if (!root || !QDir().mkpath(root->toLocalFile())) {
        return;
    }
    json value = json::object();
    for (auto entry = cachedMap_->cbegin(); entry != cachedMap_->cend(); ++entry) {
        value[entry.key().toStdString()] = entry.value().toStdString();
    }
    if (const auto written = writeJSON(QDir(root->toLocalFile()).filePath(mapFile), value);
        !written) {
        Logger::error(written.error().description, "saveMap(_:)", 420);
    }
}

std::optional<QString> NoteAssistantHistoryStore::historyFolderName(const QUrl& item, bool create) {
    auto& map = loadMap();
    const QString key = standardizedPath(item);
    if (const auto found = map.constFind(key); found != map.cend()) {
        return *found;
    }
    if (!create) {
        return std::nullopt;
    }
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // The name is saved before historyFolder() makes the folder, so a folder on disk can be found
    // again through the map after a restart.
    map.insert(key, name);
    saveMap();
    return name;
}

// Without create, the path may name a folder that does not exist on disk, because only the map is
// consulted.
std::optional<QString> NoteAssistantHistoryStore::historyFolder(const QUrl& item, bool create) {
    const auto name = historyFolderName(item, create);
    // Left empty when the item has no folder name, so the single test below covers both a missing
    // name and a missing root.
    const auto root = name ? root_() : std::nullopt;
    if (!root) {
        return std::nullopt;
    }
    const QString folder = QDir(root->toLocalFile()).filePath(*name);
    if (create && !QDir().mkpath(folder)) {
        Logger::error(QStringLiteral("Could not create the folder %1").arg(folder),
                      "historyFolderURL(for:create:)", 218);
        return std::nullopt;
    }
    return folder;
}

// Only picks a free name and creates nothing, so the caller must write the file while still
// holding the lock. The clock is read again in each round: if the first name is taken, the next
// try has the current time and "-1".
QString NoteAssistantHistoryStore::newChatFilePath(const QString& folder) const {
    const QDir directory(folder);
    QString candidate = directory.filePath(fileName(QDateTime::currentDateTime(), std::nullopt));
    for (int suffix = 1; QFileInfo::exists(candidate); ++suffix) {
        candidate = directory.filePath(fileName(QDateTime::currentDateTime(), suffix));
    }
    return candidate;
}

// Copies the old single chat to a dated name and leaves the original in place. activeChatPath()
// comes here only when no existing file is recorded as active.
std::optional<QString> NoteAssistantHistoryStore::migrateLegacyChatIfNeeded(const QString& folder) {
    const QString legacy = QDir(folder).filePath(legacyFile);
    if (!QFileInfo::exists(legacy)) {
        return std::nullopt;
    }
    const QString target = newChatFilePath(folder);
    if (!QFile::copy(legacy, target)) {
        Logger::error(QStringLiteral("Could not copy %1").arg(legacy),
                      "migrateLegacyChatIfNeeded(in:)", 254);
        return std::nullopt;
    }
    return target;
}

std::optional<QString> NoteAssistantHistoryStore::newestChatFile(const QString& folder) const {
    const QFileInfoList files = listedChatFiles(folder);
    if (files.isEmpty()) {
        return std::nullopt;
    }
    // A file without a valid time gets the lowest value and so loses to any dated one. Among equal
    // times the first listed stays, as the comparison below is strict.
    const auto time = [](const QFileInfo& info) {
        const QDateTime modified = info.lastModified();
        return modified.isValid() ? modified.toMSecsSinceEpoch()
                                  : std::numeric_limits<qint64>::min();
    };
    const QFileInfo* best = &files.first();
    for (const QFileInfo& info : files) {
        if (time(*best) < time(info)) {
            best = &info;
        }
    }
    return best->filePath();
}

std::optional<QString> NoteAssistantHistoryStore::activeFileName(const QString& folder) const {
    const auto value = readJSON(QDir(folder).filePath(activeFile));
    // The order matters: contains() is asked of an object only, and operator[] on a constant value
    // requires that the key exists.
    if (!value || !value->is_object() || !value->contains("activeFile") ||
        !(*value)["activeFile"].is_string()) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString((*value)["activeFile"].get<std::string>());
    // The name is checked again on reading because it will be joined to the folder's path. Whether
    // the file exists is left to the callers.
    return isValidChatFileName(name) ? std::optional(name) : std::nullopt;
}

void NoteAssistantHistoryStore::saveActiveFileName(const QString& name, const QString& folder) {
    if (!isValidChatFileName(name)) {
        return;
    }
    if (const auto written =
            writeJSON(QDir(folder).filePath(activeFile), json{{"activeFile", name.toStdString()}});
        !written) {
        Logger::error(written.error().description, "saveActiveFileName(_:in:)", 309);
    }
}

bool NoteAssistantHistoryStore::save(const ChatModel& chat, const QString& path) {
    // The text is made before the file is touched, so a chat that cannot be turned into text
    // leaves the earlier file as it was. Both kinds of failure end in the one log call below.
    const auto text = SystemService::chatText(chat);
    const auto written = text ? writeFileAtomically(path, text->toUtf8())
                              : std::expected<void, FileError>(std::unexpected(text.error()));
    if (!written) {
        Logger::error(written.error().description, "save(_:to:)", 326);
    }
    return written.has_value();
}

// Tries the recorded chat, then a copy of the legacy one, then the newest file, and with create a
// new path that does not exist yet. If "active.json" names a deleted file and the folder holds
// b.json from 10:00 and c.json from 11:00, c.json is chosen; should it not decode, b.json is not
// tried. A recorded file is returned without being decoded, so callers that need a chat must check
// it.
std::optional<QString> NoteAssistantHistoryStore::activeChatPath(const QUrl& item, bool create) {
    const auto folder = historyFolder(item, create);
    if (!folder) {
        return std::nullopt;
    }
    if (const auto name = activeFileName(*folder)) {
        const QString path = QDir(*folder).filePath(*name);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    std::optional<QString> chosen = migrateLegacyChatIfNeeded(*folder);
    if (!chosen) {
        chosen = newestChatFile(*folder);
    }
    // Only a chat that decodes becomes the active one; a damaged file stays
    // as it is and a save goes to a new file instead.
    if (chosen && !decodeChatFile(*chosen)) {
        chosen.reset();
    }
    if (!chosen && create) {
        chosen = newChatFilePath(*folder);
    }
    // Recorded even without create, so the next call finds the same chat at once instead of
    // choosing again.
    if (chosen) {
        saveActiveFileName(QFileInfo(*chosen).fileName(), *folder);
    }
    return chosen;
}

bool NoteAssistantHistoryStore::isSecretItem(const QUrl& item) const {
    const auto secrets = InstalledService<SecretContentAccess>::get();
    if (!secrets) {
        return false;
    }
    // A board is a folder; it is secret when its main document is.
    const QString path = QFileInfo(item.toLocalFile()).isDir()
                             ? QDir(item.toLocalFile()).filePath(QStringLiteral("main.json"))
                             : item.toLocalFile();
    const auto state = secrets->readSecretHeader(path);
    // Either flag is enough, and a metadata flag that is not set counts as not secret.
    return state && (state->isSecretPayload || state->metadataIsSecret.value_or(false));
}

// Rewrites only the map's keys; the chat folders stay where they are, as their names do not depend
// on the item's path. Moving "/a/notes" to "/b/notes" turns "/a/notes/x.md" into "/b/notes" plus
// "/x.md", while "/a/notes2" is left alone because the prefix ends in a slash.
void NoteAssistantHistoryStore::moveHistory(const QUrl& from, const QUrl& to) {
    const std::lock_guard lock(mutex_);
    auto& map = loadMap();
    const QString oldPath = standardizedPath(from);
    const QString newPath = standardizedPath(to);
    const QString oldPrefix = oldPath + u'/';
    bool changed = false;
    // The loop runs over a copy because the map changes inside it, which would upset its iterators
    // and could bring a new key round a second time.
    const QHash<QString, QString> snapshot = map;
    for (auto entry = snapshot.cbegin(); entry != snapshot.cend(); ++entry) {
        QString newKey;
        if (entry.key() == oldPath) {
            newKey = newPath;
        } else if (entry.key().startsWith(oldPrefix)) {
            newKey = newPath + entry.key().mid(oldPath.size());
        } else {
            continue;
        }
        // Removed before the insertion, so that an entry whose key does not change survives.
        map.remove(entry.key());
        map.insert(newKey, entry.value());
        changed = true;
    }
    if (changed) {
        saveMap();
    }
}

void NoteAssistantHistoryStore::removeHistory(const QUrl& url) {
    const std::lock_guard lock(mutex_);
    auto& map = loadMap();
    const QString path = standardizedPath(url);
    const QString prefix = path + u'/';
    const auto root = root_();
    bool changed = false;
    // The step forward is made in the body, since erase() already returns the next entry.
    for (auto entry = map.begin(); entry != map.end();) {
        if (entry.key() != path && !entry.key().startsWith(prefix)) {
            ++entry;
            continue;
        }
        if (root && isHistoryFolderName(entry.value())) {
            const QString folder = QDir(root->toLocalFile()).filePath(entry.value());
            if (!QDir(folder).removeRecursively()) {
                Logger::error(QStringLiteral("Could not remove the folder %1").arg(folder),
                              "removeHistory(for:)", __LINE__);
            }
        }
        // The entry goes even when its folder could not be removed, so a later item at this path
        // starts without the old chats.
        entry = map.erase(entry);
        changed = true;
    }
    if (changed) {
        saveMap();
    }
}

QList<NoteAssistantHistoryEntry> NoteAssistantHistoryStore::entries(const QUrl& item) {
    const std::lock_guard lock(mutex_);
    // Called for its effect, not its result: it may copy the legacy chat and record the active
    // one, and both must be done before the files are listed and marked below.
    activeChatPath(item, false);
    const auto folder = historyFolder(item, false);
    if (!folder) {
        return {};
    }
    const auto active = activeFileName(*folder);
    QList<NoteAssistantHistoryEntry> result;
    for (const QFileInfo& info : listedChatFiles(*folder)) {
        NoteAssistantHistoryEntry entry;
        entry.id = info.fileName();
        if (const QDateTime modified = info.lastModified(); modified.isValid()) {
            entry.updatedAt = modified;
        }
        entry.createdAt = creationDate(entry.id);
        entry.title = entryTitle(info.filePath(), entry.createdAt, entry.updatedAt);
        entry.url = QUrl::fromLocalFile(info.filePath());
        entry.isActive = active == entry.id;
        result.append(entry);
    }
    // The last change counts first, then the date in the name; an entry with neither sorts to the
    // end. The stable sort keeps entries of equal date in listing order.
    const auto sortDate = [](const NoteAssistantHistoryEntry& entry) {
        const auto date = entry.updatedAt ? entry.updatedAt : entry.createdAt;
        return date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(result.begin(), result.end(), [&](const auto& left, const auto& right) {
        return sortDate(left) > sortDate(right);
    });
    return result;
}

// Takes the first line of the first user message, so "Plan trip\nto Rome" gives "Plan trip". If
// that line is blank, later messages are not tried and the date stands in.
QString NoteAssistantHistoryStore::entryTitle(const QString& path,
                                              const std::optional<QDateTime>& createdAt,
                                              const std::optional<QDateTime>& updatedAt) const {
    if (const auto chat = decodeChatFile(path)) {
        const auto user =
            std::find_if(chat->messages.cbegin(), chat->messages.cend(),
                         [](const auto& message) { return message->role == u"user"; });
        if (user != chat->messages.cend()) {
            static const QRegularExpression lineBreak(
                QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{85}\\v\\f]"));
            const QString firstLine = (*user)->content.split(lineBreak).first().trimmed();
            if (!firstLine.isEmpty()) {
                return firstGraphemes(firstLine, titleLength);
            }
        }
    }
    // The creation date is preferred because, unlike the modification time, it does not change
    // when the chat is saved.
    if (const auto date = createdAt ? createdAt : updatedAt) {
        const QLocale locale;
        return locale.toString(date->date(), QLocale::ShortFormat) + u' ' +
               locale.toString(date->time(), QLocale::ShortFormat);
    }
    return QFileInfo(path).completeBaseName();
}

// Asks for the path without create, so just looking at an item makes no history folder. An absent
// or undecodable chat is answered with a fresh one.
std::shared_ptr<ChatModel> NoteAssistantHistoryStore::loadActiveChat(const QUrl& item) {
    const std::lock_guard lock(mutex_);
    if (isSecretItem(item)) {
        return ChatModel::make();
    }
    if (const auto path = activeChatPath(item, false)) {
        if (auto chat = decodeChatFile(*path)) {
            return chat;
        }
    }
    return ChatModel::make();
}

// Gives nullptr for an item without history and for a name that is refused, missing or
// undecodable; in these cases the recorded active chat stays as it was.
std::shared_ptr<ChatModel> NoteAssistantHistoryStore::openChat(const QString& name,
                                                               const QUrl& item) {
    const std::lock_guard lock(mutex_);
    const auto folder = historyFolder(item, false);
    if (!folder || !isValidChatFileName(name)) {
        return nullptr;
    }
    const QString path = QDir(*folder).filePath(name);
    if (!QFileInfo::exists(path)) {
        return nullptr;
    }
    // Recorded only once it decodes, so a damaged file never becomes the
    // chat that the next save writes over.
    auto chat = decodeChatFile(path);
    if (chat) {
        saveActiveFileName(name, *folder);
    }
    return chat;
}

std::shared_ptr<ChatModel> NoteAssistantHistoryStore::startNewChat(const QUrl& item) {
    const std::lock_guard lock(mutex_);
    auto chat = ChatModel::make();
    if (isSecretItem(item)) {
        // The chat then lives in memory only, as saveActiveChat() skips secret items too.
        return chat;
    }
    if (const auto folder = historyFolder(item, true)) {
        const QString path = newChatFilePath(*folder);
        // Should the save below fail, this names a file that does not exist, and saveActiveChat()
        // then picks a new one.
        saveActiveFileName(QFileInfo(path).fileName(), *folder);
        save(*chat, path);
    }
    return chat;
}

void NoteAssistantHistoryStore::saveActiveChat(const ChatModel& chat, const QUrl& item) {
    const std::lock_guard lock(mutex_);
    if (isSecretItem(item)) {
        return;
    }
    // An empty chat is written only where an active chat is already recorded: a cleared chat is
    // saved, but an unused one creates no folder.
    if (chat.messages.isEmpty()) {
        const auto folder = historyFolder(item, false);
        if (!folder || !activeFileName(*folder)) {
            return;
        }
    }
    const auto folder = historyFolder(item, true);
    if (!folder) {
        return;
    }
    // The active chat's file when it still exists and holds a chat; else a new
    // file, so that neither a damaged chat file nor another chat (after the
    // active one was deleted) is written over.
    std::optional<QString> target;
    const auto named = activeFileName(*folder);
    // With a recorded name that fails the test, target stays empty and a new file is made.
    // activeChatPath() is kept for the case without a name, because after a deletion it would pick
    // the newest remaining chat, which this save would then replace.
    if (named) {
        const QString path = QDir(*folder).filePath(*named);
        if (QFileInfo::exists(path) && decodeChatFile(path)) {
            target = path;
        }
    } else {
        target = activeChatPath(item, true);
    }
    if (!target) {
        target = newChatFilePath(*folder);
        saveActiveFileName(QFileInfo(*target).fileName(), *folder);
    }
    save(chat, *target);
}

} // namespace quillmar
