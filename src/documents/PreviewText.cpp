#include "documents/PreviewText.h"

#include "platform/core/FileReading.h"
#include "platform/core/StrictUtf8.h"

namespace quillmar {
namespace {

// How many bytes a UTF-8 sequence has that starts with lead; 0 for a byte that
// cannot start one (decoding rejects those later).
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

// Drops a character that the read limit cut off at the end: the last lead
// byte within the final three bytes whose sequence runs past the end.
void dropCutCharacter(QByteArray& bytes) {
    const qsizetype end = bytes.size();
    for (qsizetype index = end - 1; index >= 0 && index >= end - 3; --index) {
        const auto byte = static_cast<unsigned char>(bytes.at(index));
        if ((byte & 0xC0) != 0x80) {
            if (index + sequenceLength(byte) > end) {
                bytes.truncate(index);
            }
            return;
        }
    }
}

} // namespace

std::optional<QString> readPreviewText(const QString& path, qint64 byteLimit) {
    const auto file = RegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    auto bytes = file->read(byteLimit);
    if (!bytes || bytes->contains('\0')) {
        return std::nullopt;
    }
    if (file->size() > bytes->size()) {
        dropCutCharacter(*bytes);
    }
    return decodeStrictUtf8(*bytes, InitialByteOrderMark::drop);
}

} // namespace quillmar
