#pragma once

#include "llm/wire/WireValue.h"

#include <QByteArray>

namespace quillmar {

// Raw bytes in a record (an upload, an image, speech audio). Their JSON form
// is Base64 text; the client sends the upload records as form data and builds
// speech results from the body, so the JSON form only serves round trips.
struct Base64Data {
    QByteArray bytes;

    Base64Data() = default;
    Base64Data(QByteArray data)
        : bytes(std::move(data)) {}

    QUILLMAR_WIRE_VALUE(Base64Data)
};

} // namespace quillmar
