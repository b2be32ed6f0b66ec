#include "secret/StrictBase64.h"

#include <array>
#include <cstdint>

namespace quillmar {

namespace {

// The value of each byte in the alphabet; -1 for every other byte ("="
// included).
constexpr std::array<std::int8_t, 256> valueTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[std::size_t(c)] = std::int8_t(c - 'A');
        table[std::size_t(c - 'A' + 'a')] = std::int8_t(c - 'A' + 26);
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[std::size_t(c)] = std::int8_t(c - '0' + 52);
    }
    table['+'] = 62;
    table['/'] = 63;
    return table;
}

constexpr std::array<std::int8_t, 256> values = valueTable();

} // namespace

bool StrictBase64::isAlphabetByte(char byte) {
    return values[static_cast<unsigned char>(byte)] >= 0;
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
    // One pass that checks and decodes four characters at a time: a sealed
    // note or chat of many megabytes is decoded twice on its way to the text.
    QByteArray decoded(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    const qsizetype whole = (text.size() - padding) / 4 * 4;
    for (qsizetype at = 0; at < whole; at += 4, out += 3) {
        const int a = values[in[at]];
        const int b = values[in[at + 1]];
        const int c = values[in[at + 2]];
        const int d = values[in[at + 3]];
        if ((a | b | c | d) < 0) {
            return std::nullopt;
        }
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 |
                                   std::uint32_t(c) << 6 | std::uint32_t(d);
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits);
    }
    if (padding > 0) {
        // The last group: two or three characters before its pads.
        const int a = values[in[whole]];
        const int b = values[in[whole + 1]];
        const int c = padding == 1 ? values[in[whole + 2]] : 0;
        if ((a | b | c) < 0) {
            return std::nullopt;
        }
        const std::uint32_t bits =
            std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        out[0] = static_cast<unsigned char>(bits >> 16);
        if (padding == 1) {
            out[1] = static_cast<unsigned char>(bits >> 8);
        }
    }
    return decoded;
}

} // namespace quillmar
