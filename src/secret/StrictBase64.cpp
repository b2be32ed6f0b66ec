#include "secret/StrictBase64.h"

#include <algorithm>
#include <array>

namespace quillmar {

namespace {

constexpr std::array<bool, 256> alphabetTable() {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[std::size_t(c)] = true;
        table[std::size_t(c - 'A' + 'a')] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[std::size_t(c)] = true;
    }
    table['+'] = table['/'] = true;
    return table;
}

constexpr std::array<bool, 256> alphabet = alphabetTable();

} // namespace

bool StrictBase64::isAlphabetByte(char byte) {
    return alphabet[static_cast<unsigned char>(byte)];
}

QString StrictBase64::encode(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toBase64());
}

std::optional<QByteArray> StrictBase64::decode(QStringView text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Characters beyond Latin-1 become "?", which the alphabet check refuses.
    return decode(QByteArrayView(text.toLatin1()));
}

std::optional<QByteArray> StrictBase64::decode(QByteArrayView text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Up to two pads, only at the very end.
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!std::all_of(bytes, bytes + text.size() - padding,
                     [](unsigned char c) { return alphabet[c]; })) {
        return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), text.size()),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return std::move(result.decoded);
}

} // namespace quillmar
