/*
 * Gathers the texts of a kanban package straight from its files on disk. The package's main
 * document gives the order of the columns, which are the folders under the boards path; each
 * column's own document gives its name and the order of its cards, which are the other JSON files
 * beside it. sortedByOrder() ranks both levels. Only a sealed main document ends the work with the
 * outcome secret; other failed reads or decodes lose a text or an order, and the rest goes on.
 */
#include "sidebar/KanbanTextBlocks.h"

#include "kanban/KanbanDocuments.h"
#include "kanban/KanbanPackageLayout.h"
#include "platform/core/NameOrder.h"
#include "sidebar/SearchableContentReader.h"
#include "storage/PathComponents.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace quillmar::NoteContentSearch {

namespace {

// Every column folder can hold a document of this name. It shares the cards' extension, so
// appendColumn() has to leave it out of the cards by name.
const QString mainDocumentName = QStringLiteral("main.json");

struct FolderEntry {
    QString name;
    // Also false when the type could not be read.
    bool isDirectory = false;
};

// lstat reports on the link itself, where stat would follow it and never show S_ISLNK. A path that
// cannot be read counts as no link.
bool isSymbolicLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// True for a link with a missing target too, since lstat does not follow it.
bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The visible entries of a folder inside the package, links not followed: a
// folder that is a link, or cannot be listed, has none. With
// keepUnknownTypes false, entries whose type cannot be read are dropped.
std::vector<FolderEntry> visibleEntries(const QString& folder, bool keepUnknownTypes) {
    std::vector<FolderEntry> entries;
    if (isSymbolicLink(folder)) {
        return entries;
    }
    std::error_code error;
    std::filesystem::directory_iterator listing(QFile::encodeName(folder).toStdString(), error);
    // An error in the middle of the listing ends the loop; the entries gathered up to then are
    // returned.
    for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        const QString name = QFile::decodeName(listing->path().filename().c_str());
        if (name.startsWith(u'.')) {
            continue;
        }
        std::error_code typeError;
        // symlink_status does not follow links, so a link to a folder is no directory here and
        // cannot become a column.
        const auto status = listing->symlink_status(typeError);
        if (typeError && !keepUnknownTypes) {
            continue;
        }
        entries.push_back({name, !typeError && std::filesystem::is_directory(status)});
    }
    return entries;
}

// The bytes of a package member; a sealed or unreadable one gives none.
std::optional<QByteArray> memberBytes(const QString& path) {
    SearchableData data = readSearchableData(path, LinkPolicy::refuse);
    if (data.outcome != SearchableData::Outcome::bytes) {
        return std::nullopt;
    }
    return std::move(data.bytes);
}

void appendIfNotEmpty(std::vector<TextBlock>& blocks, const std::optional<QString>& text) {
    if (text && !text->isEmpty()) {
        blocks.push_back({*text, false});
    }
}

// Adds the column's name, then its cards. Without a readable column document there is no name
// block and the card order is empty, so the cards come in plain name order.
void appendColumn(const QString& columnPath, std::vector<TextBlock>& blocks) {
    QStringList cardOrder;
    if (const auto bytes = memberBytes(columnPath + u'/' + mainDocumentName)) {
        if (const auto column = decodeKanbanBoardDocumentFields(*bytes)) {
            appendIfNotEmpty(blocks, column->name);
            cardOrder = column->cardOrder.value_or(QStringList());
        }
    }
    QStringList cards;
    // Entries of unknown type are kept, as a card is picked by its extension alone and
    // memberBytes() decides whether it can be read.
    for (const FolderEntry& entry : visibleEntries(columnPath, true)) {
        if (pathExtension(entry.name).toLower() == u"json" && entry.name != mainDocumentName) {
            cards.append(entry.name);
        }
    }
    // The card order lists names without extension: with the order "b", "a", the files a.json,
    // b.json and c.json come out as b, a, c.
    cards = sortedByOrder(cards, cardOrder,
                          [](const QString& name) { return deletingPathExtension(name); });
    for (const QString& card : cards) {
        if (const auto bytes = memberBytes(columnPath + u'/' + card)) {
            if (const auto document = decodeKanbanCardDocument(*bytes)) {
                appendIfNotEmpty(blocks, document->body);
            }
        }
    }
}

} // namespace

SearchableContent kanbanTextBlocks(const QUrl& package) {
    const KanbanPackageLayout layout(package);
    QStringList boardOrder;
    const QString mainPath = layout.mainDocumentPath();
    if (exists(mainPath)) {
        const SearchableData data = readSearchableData(mainPath, LinkPolicy::refuse);
        // Returns before any column is read, so a sealed board gives no text from its other files.
        if (data.outcome == SearchableData::Outcome::secret) {
            return {SearchableContent::Outcome::secret, {}};
        }
        if (data.outcome == SearchableData::Outcome::bytes) {
            if (const auto document = decodeKanbanMainDocument(data.bytes)) {
                boardOrder = document->boardOrder.value_or(QStringList());
            }
        }
    }
    QStringList columns;
    // A column must be known to be a folder, so entries of unknown type are dropped here.
    for (const FolderEntry& entry : visibleEntries(layout.boardsPath(), false)) {
        if (entry.isDirectory) {
            columns.append(entry.name);
        }
    }
    columns = sortedByOrder(columns, boardOrder, [](const QString& name) { return name; });
    SearchableContent content{SearchableContent::Outcome::blocks, {}};
    for (const QString& column : columns) {
        appendColumn(layout.boardsPath() + u'/' + column, content.blocks);
    }
    return content;
}

QStringList sortedByOrder(QStringList fileNames, const QStringList& order,
                          const std::function<QString(const QString&)>& id) {
    // Looked up once per comparison, so the positions are hashed first. The order "b", "a", "b"
    // gives b position 0 and a position 1.
    QHash<QString, qsizetype> positions;
    for (qsizetype index = 0; index < order.size(); ++index) {
        if (!positions.contains(order[index])) {
            positions.insert(order[index], index);
        }
    }
    const auto position = [&](const QString& name) {
        // Unlisted ids all share this largest position, which puts them last and leaves their
        // order to the name comparison.
        return positions.value(id(name), std::numeric_limits<qsizetype>::max());
    };
    std::ranges::stable_sort(fileNames, [&](const QString& first, const QString& second) {
        const qsizetype firstPosition = position(first);
        const qsizetype secondPosition = position(second);
        if (firstPosition != secondPosition) {
            return firstPosition < secondPosition;
        }
        return localizedStandardCompare(first, second) < 0;
    });
    return fileNames;
}

} // namespace quillmar::NoteContentSearch
