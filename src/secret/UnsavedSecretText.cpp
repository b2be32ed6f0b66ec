/*
 * Keeps the text of a failed secret save in a sealed file and records where it went. keep() first
 * tries to rewrite the copy it is given, falls back to a new file, and removes the old copy only
 * once the new one exists. A copy carries the FileIdentity it had when it was written;
 * mayRewrite() and remove() compare that with the file's present identity, so a file changed since
 * then is left alone.
 */
#include "secret/UnsavedSecretText.h"

#include "secret/SecretContentService.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Logger.h"
#include "storage/UnsavedCopyInLocal.h"

#include <QFile>

namespace quillmar {

std::optional<UnsavedSecretText::SealedCopy>
UnsavedSecretText::keep(const SecretContentService& secrets, const UnwrittenEdit& edit,
                        const QString& name, const std::optional<QString>& password,
                        const std::optional<SecretContentMetadata>& metadata,
                        const std::optional<SealedCopy>& replacing, const QString& extension) {
    if (!password) {
        Logger::error(QStringLiteral("Secret content “%1” could not be saved (%2); its unsaved "
                                     "text is lost, as it is kept nowhere unsealed.")
                          .arg(edit.path, edit.failure),
                      "keep(_:name:password:metadata:)", __LINE__);
        return std::nullopt;
    }
    auto copy = rewrite(secrets, edit, *password, metadata, replacing);
    if (!copy) {
        // Reached when there is no copy to replace, when it belongs to another path, when its file
        // changed, or when rewriting it failed.
        const auto kept = secrets.createUnsavedCopy(
            edit.text, UnsavedCopyInLocal::namedAfter(name, extension), *password, metadata);
        if (!kept) {
            Logger::error(QStringLiteral("Secret content “%1” could not be saved (%2), nor its "
                                         "unsaved text kept sealed (%3): it is lost.")
                              .arg(edit.path, edit.failure, kept.error().reason()),
                          "keep(_:name:password:metadata:)", __LINE__);
            return std::nullopt;
        }
        copy = SealedCopy{edit.path, *kept, FileIdentity::of(*kept)};
        if (replacing) {
            remove(*replacing);
        }
    }
    // Must come after remove(), which forgets the record under the old copy's item path: for the
    // same item, the reverse order would erase the entry just made.
    KeptUnsavedText::remember({edit.path, copy->path, edit.failure});
    Logger::error(QStringLiteral("Secret content “%1” could not be saved (%2); its unsaved text "
                                 "is kept sealed in “%3”, which its password unlocks.")
                      .arg(edit.path, edit.failure, copy->path),
                  "keep(_:name:password:metadata:)", __LINE__);
    return copy;
}

std::optional<UnsavedSecretText::SealedCopy>
UnsavedSecretText::rewrite(const SecretContentService& secrets, const UnwrittenEdit& edit,
                           const QString& password,
                           const std::optional<SecretContentMetadata>& metadata,
                           const std::optional<SealedCopy>& replacing) {
    // This test also makes the two dereferences below valid, as it is false for a missing copy and
    // for one without an identity.
    if (!mayRewrite(replacing, edit.path)) {
        return std::nullopt;
    }
    const auto rewritten = secrets.rewriteUnsavedCopy(edit.text, replacing->path,
                                                      *replacing->written, password, metadata);
    if (!rewritten) {
        return std::nullopt;
    }
    return SealedCopy{edit.path, replacing->path, *rewritten};
}

bool UnsavedSecretText::mayRewrite(const std::optional<SealedCopy>& copy, const QString& itemPath) {
    return copy && copy->itemPath == itemPath && copy->written &&
           FileIdentity::of(copy->path) == copy->written;
}

void UnsavedSecretText::remove(const SealedCopy& copy) {
    KeptUnsavedText::forget(copy.itemPath);
    // The record is dropped in either case; only the file depends on the comparison.
    if (copy.written && FileIdentity::of(copy.path) == copy.written) {
        QFile::remove(copy.path);
    }
}

} // namespace quillmar
