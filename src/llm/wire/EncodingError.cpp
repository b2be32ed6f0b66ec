#include "llm/wire/EncodingError.h"

#include <QCoreApplication>

namespace quillmar::wire {

QString EncodingError::localizedDescription() const {
    if (userDescription) {
        return *userDescription;
    }
    //: Error text when a request or a file cannot be written as JSON
    return QCoreApplication::translate(
        "EncodingError", "The data couldn’t be written because it isn’t in the correct format.");
}

} // namespace quillmar::wire
