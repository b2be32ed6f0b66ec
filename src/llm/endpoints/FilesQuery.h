#pragma once

#include "llm/endpoints/Base64Data.h"

namespace quillmar {

// The upload request, sent as form data: the part "purpose", then the part
// "file" with its file name and content type. Its JSON keys are the field
// names themselves.
struct FilesQuery {
    QString purpose;
    Base64Data file;
    QString fileName;
    QString contentType;

    QByteArray encode(const QString& boundary) const;
    QUILLMAR_WIRE_VALUE(FilesQuery)
};

// The stored file.
struct FilesResult {
    QString id;
    std::optional<QString> name;
    QUILLMAR_WIRE_VALUE(FilesResult)
};

} // namespace quillmar
