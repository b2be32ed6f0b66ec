/*
 * Converts a source between its stored record and a live object, and opens its root folder on
 * demand. Emoji pass through normalizedEmoji() on construction and in setEmoji(), so dictionary()
 * writes only normalized ones.
 */
#include "storage/SectionModel.h"

#include "storage/FolderModel.h"
#include "storage/LegacyMetadataMigration.h"
#include "storage/NormalizedEmoji.h"

#include <QUuid>

namespace quillmar {

namespace {

// A missing key gives an invalid QVariant, which fails the type check as well. Without the check,
// toString() would turn a stored number 5 into "5".
std::optional<QString> stringValue(const QVariantMap& dictionary, const QString& key) {
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

SectionModel::SectionModel(QString id, QString name, QString path, std::optional<QString> emoji,
                           bool editable)
    : id_(std::move(id))
    , name_(std::move(name))
    , path_(std::move(path))
    , emoji_(normalizedEmoji(emoji))
    , editable_(editable) {}

SectionModel SectionModel::fromDictionary(const QVariantMap& dictionary) {
    // A generated id differs on each call, so it lasts only if the caller stores dictionary()
    // afterwards. An empty string counts as an id and is kept.
    return SectionModel(stringValue(dictionary, QStringLiteral("id"))
                            .value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
                        stringValue(dictionary, QStringLiteral("name")).value_or(QString()),
                        stringValue(dictionary, QStringLiteral("path")).value_or(QString()),
                        stringValue(dictionary, QStringLiteral("emoji")), true);
}

void SectionModel::setEmoji(const std::optional<QString>& emoji) {
    emoji_ = normalizedEmoji(emoji);
}

QVariantMap SectionModel::dictionary() const {
    QVariantMap record{{QStringLiteral("id"), id_},
                       {QStringLiteral("name"), name_},
                       {QStringLiteral("path"), path_}};
    // The key is left out rather than written empty, which fromDictionary() reads back as no
    // emoji.
    if (emoji_) {
        record.insert(QStringLiteral("emoji"), *emoji_);
    }
    return record;
}

SectionModel SectionModel::copyWithItems(QList<TreeItem> items) const {
    // The constructor leaves rootFolder_ null, so a copy asked for its rootFolder() creates one of
    // its own.
    SectionModel copy(id_, name_, path_, emoji_, editable_);
    copy.items_ = std::move(items);
    return copy;
}

std::shared_ptr<FolderModel> SectionModel::rootFolder() {
    if (!rootFolder_) {
        const QUrl url = QUrl::fromLocalFile(path_);
        // Inside the creation branch, so the check runs again after forgetRootFolder() but not on
        // calls that return the kept folder.
        if (hasLegacyMetadata(url)) {
            migrateLegacyMetaJSON(url);
        }
        rootFolder_ = FolderModel::create(url, {}, true, false);
    }
    return rootFolder_;
}

} // namespace quillmar
