#include "kanban/KanbanBoardStoreError.h"

#include <QCoreApplication>

namespace quillmar {

KanbanBoardStoreError::KanbanBoardStoreError(Code code, QString path)
    : code_(code)
    , path_(std::move(path)) {}

KanbanBoardStoreError::KanbanBoardStoreError(SecretContentError error)
    : code_(Code::secretContent)
    , secret_(error) {}

KanbanBoardStoreError::KanbanBoardStoreError(FileError error)
    : code_(Code::file)
    , path_(error.path)
    , file_(std::move(error)) {}

QString KanbanBoardStoreError::description() const {
    // The first five texts are read by the assistant, which expects them in
    // English; they are not translated.
    switch (code_) {
    case Code::invalidCardPath:
        return QStringLiteral("Source and destination must be kanban card JSON file paths.");
    case Code::crossBoardMove:
        return QStringLiteral(
            "Kanban cards can only be moved inside the same kanban board package.");
    case Code::missingSourceCard:
        return QStringLiteral("The source kanban card does not exist in the board.");
    case Code::missingDestinationContainer:
        return QStringLiteral("The destination kanban container does not exist in the board.");
    case Code::destinationExists:
        return QStringLiteral("A kanban card already exists at the destination path.");
    case Code::invalidIdentifier:
        //: Kanban board error: a column or card identifier is not a usable file name
        return QCoreApplication::translate("KanbanBoardStoreError",
                                           "The kanban identifier cannot be used as a file name.");
    case Code::unreadableSourceCard:
        //: Kanban board error: a card whose file cannot be read was not moved
        return QCoreApplication::translate(
            "KanbanBoardStoreError",
            "The source kanban card cannot be read, so it was left where it is.");
    case Code::wrongPassword:
        //: Kanban board error: the password does not open the secret board
        return QCoreApplication::translate("KanbanBoardStoreError",
                                           "The password does not open this secret kanban board.");
    case Code::undecodableDocument:
        //: Kanban board error: a board, column or card file is damaged
        return QCoreApplication::translate("KanbanBoardStoreError",
                                           "The kanban document cannot be read.");
    case Code::outsidePackage:
        //: Kanban board error: a folder or file of the board is a link to a place outside it; %1 is
        //: its path
        return QCoreApplication::translate(
                   "KanbanBoardStoreError",
                   "“%1” leads outside the kanban board through a symbolic link, so it is left "
                   "alone.")
            .arg(path_);
    case Code::secretContent:
        return secret_->description();
    case Code::file:
        return file_->description;
    }
    return {};
}

} // namespace quillmar
