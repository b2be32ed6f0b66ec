#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <vector>

namespace quillmar {

// A byte buffer for keys and password bytes: move-only, and overwritten with
// zeros (in a way the optimizer keeps) before its memory is released.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size)
        : bytes_(size, 0) {}
    explicit SecretBytes(QByteArrayView bytes)
        : bytes_(bytes.begin(), bytes.end()) {}
    // Takes the UTF-8 bytes of a text without keeping any other copy.
    static SecretBytes fromUtf8(const QString& text);
    ~SecretBytes() { wipe(); }

    SecretBytes(SecretBytes&& other) noexcept
        : bytes_(std::move(other.bytes_)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    QByteArrayView view() const { return {bytes_.data(), qsizetype(bytes_.size())}; }

private:
    void wipe();

    std::vector<unsigned char> bytes_;
};

} // namespace quillmar
