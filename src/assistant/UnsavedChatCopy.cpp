#include "assistant/UnsavedChatCopy.h"

#include "platform/core/ConflictCopy.h"
#include "secret/SecretContentService.h"
#include "storage/ChatFileWriter.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Logger.h"
#include "storage/SourceService.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace quillmar {

namespace {

const QString chatExtension = QStringLiteral("llm");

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
    const QString name = QFileInfo(chatPath).completeBaseName();
    if (password) {
        return UnsavedSecretText::keep(SecretContentService(), {chatPath, *text, reason}, name,
                                       password, metadata, replacing, chatExtension);
    }
    const QString path = SourceService::localFolderPath() + u'/' + name + u'.' + chatExtension;
    const auto created = ConflictCopy::createUnsaved(QFile::encodeName(path), text->toUtf8(),
                                                     QDateTime::currentDateTime());
    if (!created) {
        Logger::error(QStringLiteral("The chat “%1” could not be saved (%2), nor kept in the "
                                     "folder “%3” (%4): its unsaved messages are lost.")
                          .arg(chatPath, reason, QFileInfo(path).path(),
                               QString::fromLocal8Bit(std::strerror(created.error()))),
                      "keep(_:chatPath:password:metadata:reason:)", __LINE__);
        return std::nullopt;
    }
    const Copy copy{chatPath, QFile::decodeName(*created),
                    FileIdentity::of(QFile::decodeName(*created))};
    if (replacing) {
        UnsavedSecretText::remove(*replacing);
    }
    KeptUnsavedText::remember({chatPath, copy.path, reason});
    Logger::error(QStringLiteral("The chat “%1” could not be saved (%2); its unsaved messages are "
                                 "kept in “%3”.")
                      .arg(chatPath, reason, copy.path),
                  "keep(_:chatPath:password:metadata:reason:)", __LINE__);
    return copy;
}

} // namespace quillmar
