#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillmar {

// Base64 of the secret envelope: the standard alphabet with "=" padding and no
// line breaks. Decoding refuses anything else (a space, a line break, a
// missing or misplaced pad) instead of skipping it.
class StrictBase64 {
public:
    static QString encode(QByteArrayView bytes);
    static std::optional<QByteArray> decode(QStringView text);
    // The same for text already in bytes, as it is read from a file.
    static std::optional<QByteArray> decode(QByteArrayView text);
    // Whether the byte is one of the 64 characters of the alphabet ("=" is not).
    static bool isAlphabetByte(char byte);
};

} // namespace quillmar
