#pragma once

#include "secret/SecretContentMetadata.h"
#include "storage/UnwrittenEdit.h"

#include <QString>
#include <optional>

namespace quillmar {

class SecretContentService;

// Where the edit of a secret item goes that a termination could not write:
// its text never reaches the disk in the clear, and is not lost either. It
// is sealed under the header and password the item was unlocked with, as
// the item's save seals it, into a new note "<name> (unsaved YYYY-MM-DD
// HHMMSS).md" in the "Local" source folder, which the sidebar lists at the
// next start and the same password unlocks; nothing there is replaced. The
// log says where, or that the text is lost, never the text itself.
class UnsavedSecretText {
public:
    UnsavedSecretText() = delete;

    // Keeps the edit's text sealed in a copy named after name ("<name>
    // (unsaved ...).md"). Without a password and header to seal it with, or
    // where no copy can be made, the text is lost, and the log says so.
    static void keep(const SecretContentService& secrets, const UnwrittenEdit& edit,
                     const QString& name, const std::optional<QString>& password,
                     const std::optional<SecretContentMetadata>& metadata);
};

} // namespace quillmar
