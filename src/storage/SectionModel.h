#pragma once

#include "storage/TreeItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace quillmar {

class FolderModel;

// One source shown as a sidebar section: a folder of the user's notes with
// an identifier, a title and an optional emoji. The two default sources are
// not editable; every source built from a stored record is.
class SectionModel {
public:
    SectionModel(QString id, QString name, QString path, std::optional<QString> emoji,
                 bool editable);
    // A user source from its stored record: "id" (a new UUID when it is not a
    // string), "name" and "path" (empty when not strings) and "emoji"
    // (normalized; none when not a string).
    static SectionModel fromDictionary(const QVariantMap& dictionary);

    const QString& id() const { return id_; }
    const QString& name() const { return name_; }
    const QString& path() const { return path_; }
    // One emoji character or none.
    const std::optional<QString>& emoji() const { return emoji_; }
    // Keeps the normalized emoji (normalizedEmoji()).
    void setEmoji(const std::optional<QString>& emoji);
    bool editable() const { return editable_; }
    // Empty except in filtered copies (copyWithItems()).
    const QList<TreeItem>& items() const { return items_; }

    // The stored record: "id", "name", "path", and "emoji" when there is one.
    QVariantMap dictionary() const;
    // The same source holding only the given items, without a root folder.
    SectionModel copyWithItems(QList<TreeItem> items) const;

    // The source's root folder, created unloaded on first use and then kept.
    // A legacy "meta.json" in the folder is converted first.
    std::shared_ptr<FolderModel> rootFolder();
    // Drops the root folder, so that the next rootFolder() lists the folder
    // afresh: a listed folder keeps what it listed.
    void forgetRootFolder() { rootFolder_.reset(); }

private:
    QString id_;
    QString name_;
    QString path_;
    QList<TreeItem> items_;
    std::optional<QString> emoji_;
    bool editable_ = false;
    std::shared_ptr<FolderModel> rootFolder_;
};

} // namespace quillmar
