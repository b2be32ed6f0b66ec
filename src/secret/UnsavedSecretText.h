#pragma once

#include "platform/core/FileIdentity.h"
#include "secret/SecretContentMetadata.h"
#include "storage/UnwrittenEdit.h"

#include <QString>
#include <optional>

namespace quillmar {

class SecretContentService;

// Where the edit of a secret item goes that could not be written (a save
// failed, the item's drive is away, the application ends): its text never
// reaches the disk in the clear, and is not lost either. It is sealed under
// the header and password the item was unlocked with, as the item's save
// seals it, into a note "<name> (unsaved YYYY-MM-DD HHMMSS).md" in the
// "Local" source folder, which the sidebar lists and the same password
// unlocks. The item's later failures rewrite that copy, so it keeps one name
// (the time its text was first kept) however often, and however fast, they
// come; anything else there is never replaced. The log says where and why,
// or that the text is lost, never the text itself, and the record of kept
// text (KeptUnsavedText) holds where it went until the copy is removed.
class UnsavedSecretText {
public:
    // A copy keep() made, as it was written: it is replaced or removed only
    // while it is still so, as the person may have opened and changed it.
    struct SealedCopy {
        // The item the text belongs in.
        QString itemPath;
        QString path;
        std::optional<FileIdentity> written;
    };

    UnsavedSecretText() = delete;

    // Keeps the edit's text sealed: in the copy it replaces, when that is
    // the same item's and still as it was written; otherwise in a new copy
    // named after name ("<name> (unsaved ...).<extension>"), after which the
    // one it replaces is removed. An item being made secret has a password
    // but no header yet: its text is sealed under a new header for that
    // password. Without a password, or where no copy can be made, the text
    // is not kept (replacing is then kept as it is), and the log says so.
    // The copy that holds the text, or none.
    static std::optional<SealedCopy> keep(const SecretContentService& secrets,
                                          const UnwrittenEdit& edit, const QString& name,
                                          const std::optional<QString>& password,
                                          const std::optional<SecretContentMetadata>& metadata,
                                          const std::optional<SealedCopy>& replacing = std::nullopt,
                                          const QString& extension = QStringLiteral("md"));
    // Removes the copy, unless it changed since it was written: its item's
    // text is on disk now, or was let go.
    static void remove(const SealedCopy& copy);
    // Whether copy is the item's at itemPath and still as it was written, so
    // that the item's later text may take its place under its name.
    static bool mayRewrite(const std::optional<SealedCopy>& copy, const QString& itemPath);

private:
    // The copy replacing, rewritten with the edit's text, where it may be.
    static std::optional<SealedCopy> rewrite(const SecretContentService& secrets,
                                             const UnwrittenEdit& edit, const QString& password,
                                             const std::optional<SecretContentMetadata>& metadata,
                                             const std::optional<SealedCopy>& replacing);
};

} // namespace quillmar
