/*
 * Writes an upload as a two-part form-data body and declares the JSON forms of the request and the
 * stored file.
 */
#include "llm/endpoints/FilesQuery.h"

#include "llm/endpoints/MultipartFormData.h"
#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

QByteArray FilesQuery::encode(const QString& boundary) const {
    // Both parts are written whatever they contain, because purpose, file name and bytes are plain
    // members and so fill the optionals the builder tests; an empty file still gets its part, with
    // no bytes in it.
    return MultipartFormDataBodyBuilder(
               boundary, {MultipartFormDataEntry::string(QStringLiteral("purpose"), purpose),
                          MultipartFormDataEntry::file(QStringLiteral("file"), fileName, file.bytes,
                                                       contentType)})
        .buildBody();
}

const Codec& FilesQuery::wireCodec() {
    using R = FilesQuery;
    static const RecordCodec codec(
        "FilesQuery", {field<&R::purpose>("purpose"), field<&R::file>("file"),
                       field<&R::fileName>("fileName"), field<&R::contentType>("contentType")});
    return codec;
}

const Codec& FilesResult::wireCodec() {
    static const RecordCodec codec(
        "FilesResult", {field<&FilesResult::id>("id"), field<&FilesResult::name>("name")});
    return codec;
}

} // namespace quillmar
