#pragma once

#include "platform/core/FileError.h"
#include "secret/SecretContentError.h"

#include <QString>
#include <optional>

namespace quillmar {

// Why a board package operation failed. The card path and move cases carry
// the fixed English texts the assistant's tools pass on unchanged; file and
// secret-content failures keep the error they came with.
class KanbanBoardStoreError {
public:
    enum class Code {
        invalidCardPath,
        crossBoardMove,
        missingSourceCard,
        missingDestinationContainer,
        destinationExists,
        // A column or card identifier that cannot name a file inside the
        // package ("..", "a/b", a leading dot, ...).
        invalidIdentifier,
        // The source card's file does not decode, so moving it would lose it.
        unreadableSourceCard,
        // The password does not open the package's sealed documents.
        wrongPassword,
        // A document's JSON does not decode.
        undecodableDocument,
        // A symbolic link on the way to the item leads out of the package.
        outsidePackage,
        secretContent,
        file,
    };

    KanbanBoardStoreError(Code code, QString path = {});
    KanbanBoardStoreError(SecretContentError error);
    KanbanBoardStoreError(FileError error);

    Code code() const { return code_; }
    std::optional<SecretContentError> secretContentError() const { return secret_; }
    std::optional<FileError> fileError() const { return file_; }
    // The file the failure concerns, where one is known.
    QString path() const { return path_; }
    QString description() const;

private:
    Code code_;
    QString path_;
    std::optional<SecretContentError> secret_;
    std::optional<FileError> file_;
};

} // namespace quillmar
