#include "secret/UnsavedSecretText.h"

#include "secret/SecretContentService.h"
#include "storage/Logger.h"
#include "storage/SourceService.h"

namespace quillmar {

void UnsavedSecretText::keep(const SecretContentService& secrets, const UnwrittenEdit& edit,
                             const QString& name, const std::optional<QString>& password,
                             const std::optional<SecretContentMetadata>& metadata) {
    if (!password || !metadata) {
        Logger::error(
            QStringLiteral("Secret content “%1” could not be saved at termination (%2); its "
                           "unsaved text is lost, as it is kept nowhere unsealed.")
                .arg(edit.path, edit.failure),
            "saveContentAtTermination()", __LINE__);
        return;
    }
    const auto kept = secrets.createUnsavedCopy(
        edit.text, SourceService::localFolderPath() + u'/' + name + QStringLiteral(".md"),
        *password, *metadata);
    if (!kept) {
        Logger::error(
            QStringLiteral("Secret content “%1” could not be saved at termination (%2), nor "
                           "its unsaved text kept sealed (%3): it is lost.")
                .arg(edit.path, edit.failure, kept.error().description()),
            "saveContentAtTermination()", __LINE__);
        return;
    }
    Logger::error(QStringLiteral("Secret content “%1” could not be saved at termination (%2); its "
                                 "unsaved text is kept sealed in “%3”, which its password "
                                 "unlocks.")
                      .arg(edit.path, edit.failure, *kept),
                  "saveContentAtTermination()", __LINE__);
}

} // namespace quillmar
