#pragma once

#include "kanban/KanbanBoardStoreError.h"
#include "kanban/KanbanPackageLayout.h"
#include "secret/SecretContentService.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace quillmar {

class KanbanSecretKeyCache;

// Reads and writes the single documents of one package, sealed or plain.
// Whether a write is sealed follows from the package's "main.json" (and from
// the target itself when that is sealed already), never from the caller: in
// a secret package every document is sealed in memory and written once, so
// no plain text of it ever reaches the disk.
class KanbanDocumentIO {
public:
    using Password = std::optional<QString>;
    template <typename T> using Result = std::expected<T, KanbanBoardStoreError>;

    // With a key cache, sealed documents are opened with its kept keys.
    KanbanDocumentIO(const SecretContentService& secrets, const KanbanPackageLayout& layout,
                     KanbanSecretKeyCache* keys = nullptr);

    // The document's plain JSON text; a sealed one needs the password.
    Result<QByteArray> read(const QString& path, const Password& password) const;
    // Replaces the document atomically, creating its folder. A plain write
    // posts "SearchableContentChanged" with the file's URL; a sealed one does
    // not. A sealed write needs the password that opens the package.
    Result<void> write(const QByteArray& json, const QString& path, const Password& password) const;
    // Whether a load may go on with fall-back values after reading the
    // document at path failed: always for a plain or unreadable file, never
    // for a sealed one without a password or with a password that does not
    // open it, nor for a path that leads out of the package.
    bool isRecoverableReadFailure(const KanbanBoardStoreError& failure, const QString& path,
                                  const Password& password) const;
    // Creates a folder with any missing parents.
    static Result<void> makeFolder(const QString& path);

    // Whether the package's "main.json" is sealed; fails when it exists but
    // cannot be read, as nothing could then tell a secret package apart.
    Result<bool> isPackageSecret() const;

private:
    // Whether a sealed write may go on: the password must open the target
    // when it is sealed already, else the package's "main.json".
    Result<void> checkSealingPassword(const QString& path,
                                      const std::optional<SecretContentMetadata>& targetHeader,
                                      const QString& password) const;

    const SecretContentService& secrets_;
    const KanbanPackageLayout& layout_;
    KanbanSecretKeyCache* keys_;
};

} // namespace quillmar
