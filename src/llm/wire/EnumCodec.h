#pragma once

#include "llm/wire/Codec.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmar::wire {

// A string enumeration (a one-value type tag included): a C++ enum whose
// enumerators 0, 1, 2 ... stand for the raw values in the same order. It is
// written as its raw value; it decodes from a JSON string that equals one of
// the raw values exactly, and fails with data corrupted on any other string.
// It compares by case and hashes its raw value.
class EnumCodec final : public Codec {
public:
    struct Ops {
        int (*get)(const void* value);
        void (*set)(void* value, int index);
    };

    EnumCodec(QString name, std::vector<const char*> rawValues, const Ops& ops);

    QString name() const override { return name_; }
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

    qsizetype caseCount() const { return qsizetype(rawValues_.size()); }
    QString rawValue(int index) const;
    // The case of a raw value, matched exactly; none for any other text.
    std::optional<int> caseIndex(const QString& rawValue) const;

private:
    int find(const std::string& rawValue) const;

    QString name_;
    std::vector<std::string> rawValues_;
    const Ops& ops_;
};

} // namespace quillmar::wire
