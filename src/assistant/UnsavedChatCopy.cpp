/*
 * Keeps a chat that could not be saved in a copy elsewhere. keep() first turns the chat into text;
 * with a password the text goes to UnsavedSecretText, without one it is written as plain bytes,
 * over the earlier copy if possible and otherwise to a new file. The caller passes the returned
 * Copy back as replacing next time, so that repeated failures can reuse one file.
 */
#include "assistant/UnsavedChatCopy.h"

#include "platform/core/AtomicWrite.h"
#include "secret/SecretContentService.h"
#include "storage/ChatFileWriter.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Logger.h"
#include "storage/SourceService.h"
#include "storage/UnsavedCopyInLocal.h"

#include <QFileInfo>

namespace quillmar {

namespace {

const QString chatExtension = QStringLiteral("llm");

// The copy replacing, rewritten with the chat's bytes where it may be
// (UnsavedSecretText::mayRewrite()): another program's write to it meanwhile
// is kept beside it as a conflict copy, and one removed is not made again.
std::optional<UnsavedChatCopy::Copy>
rewrite(const QString& chatPath, const QByteArray& bytes,
        const std::optional<UnsavedChatCopy::Copy>& replacing) {
    // The lines below dereference replacing without a check of their own, so they rely on this
    // refusing an empty one.
    if (!UnsavedSecretText::mayRewrite(replacing, chatPath)) {
        return std::nullopt;
    }
    // The guard must exist before the write, since it takes the identity the copy had when last
    // written, and be asked for the new identity only after it.
    SaveGuard guard(replacing->path, replacing->written);
    guard.setReplacesOnly();
    if (!writeFileAtomically(replacing->path, bytes)) {
        return std::nullopt;
    }
    return UnsavedChatCopy::Copy{chatPath, replacing->path, guard.written()};
}

// The chat's bytes in a new copy named after name, removing the one
// replacing.
std::expected<UnsavedChatCopy::Copy, int>
create(const QString& chatPath, const QString& name, const QByteArray& bytes,
       const std::optional<UnsavedChatCopy::Copy>& replacing) {
    const auto created = UnsavedCopyInLocal::create(name, chatExtension, bytes);
    if (!created) {
        return std::unexpected(created.error());
    }
    // The earlier copy goes only once the new one exists, so a failed creation leaves the older
    // messages on disk.
    if (replacing) {
        UnsavedSecretText::remove(*replacing);
    }
    return UnsavedChatCopy::Copy{chatPath, *created, FileIdentity::of(*created)};
}

} // namespace

std::optional<UnsavedChatCopy::Copy>
UnsavedChatCopy::keep(const ChatDocument& chat, const QString& chatPath,
                      const std::optional<QString>& password,
                      const std::optional<SecretContentMetadata>& metadata, const QString& reason,
                      const std::optional<Copy>& replacing) {
    const auto text = chatRecordText(chat, chatPath);
    if (!text) {
        Logger::error(QStringLiteral("The chat “%1” could not be saved (%2), nor kept elsewhere "
                                     "(%3): its unsaved messages are lost.")
                          .arg(chatPath, reason, text.error().description),
                      "keep(_:chatPath:password:metadata:reason:)", __LINE__);
        return std::nullopt;
    }
    // Only the last suffix is dropped: "plan.v2.llm" gives "plan.v2".
    const QString name = QFileInfo(chatPath).completeBaseName();
    // Returns in this branch, so the text of a chat with a password never reaches the plain write
    // below.
    if (password) {
        return UnsavedSecretText::keep(SecretContentService(), {chatPath, *text, reason}, name,
                                       password, metadata, replacing, chatExtension);
    }
    const QByteArray bytes = text->toUtf8();
    auto copy = rewrite(chatPath, bytes, replacing);
    // Empty both when the earlier copy may not be rewritten and when writing it failed; either way
    // a new file is tried before giving up.
    if (!copy) {
        const auto created = create(chatPath, name, bytes, replacing);
        if (!created) {
            Logger::error(QStringLiteral("The chat “%1” could not be saved (%2), nor kept in the "
                                         "folder “%3” (%4): its unsaved messages are lost.")
                              .arg(chatPath, reason, SourceService::localFolderPath(),
                                   QString::fromLocal8Bit(std::strerror(created.error()))),
                          "keep(_:chatPath:password:metadata:reason:)", __LINE__);
            return std::nullopt;
        }
        copy = *created;
    }
    // Reached only with a copy on disk, so the remembered path is that of the file just written.
    KeptUnsavedText::remember({chatPath, copy->path, reason});
    Logger::error(QStringLiteral("The chat “%1” could not be saved (%2); its unsaved messages are "
                                 "kept in “%3”.")
                      .arg(chatPath, reason, copy->path),
                  "keep(_:chatPath:password:metadata:reason:)", __LINE__);
    return copy;
}

} // namespace quillmar
