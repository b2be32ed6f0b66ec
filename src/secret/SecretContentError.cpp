/*
 * Builds the failure for a sealed write that went wrong and turns an error into text for people
 * and for the log. description() picks a translated sentence from the code alone, while reason()
 * prefers the write's own failure text and falls back to the description. The write's text
 * therefore stays out of what description() returns and has to be asked for through reason().
 */
#include "secret/SecretContentError.h"

#include <QCoreApplication>

namespace quillmar {

SecretContentError SecretContentError::unableToWrite(const QString& reason) {
    SecretContentError error(Code::unableToEncryptContent);
    // Two such errors with different reasons still compare equal, because operator== looks at the
    // code and the status and leaves this text out.
    error.writeFailure_ = reason;
    return error;
}

QString SecretContentError::reason() const {
    // An empty text counts as no write failure, so unableToWrite(QString()) reads the same here as
    // a plain unableToEncryptContent.
    return writeFailure_.isEmpty() ? description() : writeFailure_;
}

QString SecretContentError::description() const {
    switch (code_) {
    // The status replaces %1 as a signed decimal number: keychainFailure(-50) ends in "status
    // -50." in the untranslated text. A translation has to keep the %1 for the number to appear.
    case Code::keychainFailure:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError",
                                           "Keychain operation failed with status %1.")
            .arg(status_);
    case Code::passwordRequired:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError", "Enter a content password.");
    case Code::metadataUnavailable:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError",
                                           "Secret content metadata is missing.");
    case Code::biometricUnavailable:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError",
                                           "Biometric unlock is not available on this device.");
    case Code::biometricPasswordUnavailable:
        //: Secret content error
        return QCoreApplication::translate(
            "SecretContentError", "Saved biometric password is not available for this content.");
    case Code::biometricAuthenticationFailed:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError",
                                           "Biometric authentication failed.");
    case Code::unableToReadContent:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError", "Unable to read this content.");
    case Code::unableToEncryptContent:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError", "Unable to encrypt this content.");
    case Code::unableToDecryptContent:
        //: Secret content error
        return QCoreApplication::translate("SecretContentError", "Unable to decrypt this content.");
    }
    // Reached only when code_ holds no named enumerator. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added code that lacks its sentence.
    return {};
}

} // namespace quillmar
