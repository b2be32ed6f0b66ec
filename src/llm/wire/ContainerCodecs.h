#pragma once

#include "llm/wire/EntriesCodec.h"

#include <QtGlobal>
#include <functional>

namespace quillmar::wire {

// The operations a generic codec needs on a std::vector<T>, filled in per
// element type by sequenceOps<T>() (CodecOf.h).
struct SequenceOps {
    qsizetype (*size)(const void* sequence);
    const void* (*at)(const void* sequence, qsizetype index);
    // Replaces the content with `count` default-constructed elements.
    void (*reset)(void* sequence, qsizetype count);
    void* (*atMutable)(void* sequence, qsizetype index);
};

// A JSON array of one element type, in order; an element that fails fails
// the array.
class ArrayCodec final : public Codec {
public:
    ArrayCodec(CodecGetter element, const SequenceOps& ops)
        : element_(element)
        , ops_(ops) {}

    QString name() const override;
    Shape shape() const override { return Shape::Single; }
    bool decode(Decoder& decoder, const Json& json, void* value) const override;
    bool encode(Encoder& encoder, const void* value, Json& json) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

private:
    CodecGetter element_;
    const SequenceOps& ops_;
};

// The operations a generic codec needs on a std::map<QString, T>.
struct MapOps {
    qsizetype (*size)(const void* map);
    void (*forEach)(const void* map,
                    const std::function<void(const QString& key, const void* value)>& visit);
    const void* (*find)(const void* map, const QString& key);
    // Inserts a default-constructed value under `key` and returns it.
    void* (*insert)(void* map, const QString& key);
};

// A JSON object read as a map from its member names to one value type.
// Entries are written in key order; equality ignores order.
class MapCodec final : public EntriesCodec {
public:
    MapCodec(CodecGetter value, const MapOps& ops)
        : value_(value)
        , ops_(ops) {}

    QString name() const override;
    bool decodeEntries(Decoder& decoder, const Json& object,
                       std::span<const std::string_view> excludedKeys, void* value) const override;
    bool encodeEntries(Encoder& encoder, const void* value, Json& object) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& hasher, const void* value) const override;

private:
    CodecGetter value_;
    const MapOps& ops_;
};

} // namespace quillmar::wire
