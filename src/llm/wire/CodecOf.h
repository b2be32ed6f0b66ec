/*
 * Joins static C++ types to codecs that work on untyped pointers. codecOf<T>() picks the codec at
 * compile time, and the ops tables supply functions that cast a void pointer back to the real
 * container. Tables and container codecs are function-local statics, so each is set up once per
 * type and references to it stay valid while the program runs. The pointer passed to a table's
 * function must point to exactly the type the table was made for, since the casts cannot check it.
 */
#pragma once

#include "llm/wire/ContainerCodecs.h"
#include "llm/wire/EnumCodec.h"
#include "llm/wire/Field.h"
#include "llm/wire/FreeFormObject.h"
#include "llm/wire/ScalarCodecs.h"
#include "llm/wire/UnionCodecs.h"

#include <QString>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::wire {

// Maps a C++ member type to its codec:
//   QString, qint64, double, float, bool   the scalar codecs
//   std::vector<T>                          a JSON array of T
//   std::map<QString, T>                    a JSON object of T
//   an enum E                               wireCodec(E), found by argument-dependent lookup
//   any other class T                       T::wireCodec()
// Only the thin accessors below are instantiated per type; the walking code
// lives once in the codec classes.
template <class T> const Codec& codecOf();

namespace detail {

// These match the bare type only: a const or reference-qualified container falls back to
// false_type.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T> struct IsStringMap<std::map<QString, T>> : std::true_type {};

// Takes the member pointer as a template argument, so access needs no captured state and its
// address fits in a field table. For &Tool::value, RecordType is Tool and MemberType is the
// variant.
template <auto Member> struct MemberTraits;
template <class Record, class Type, Type Record::*Pointer> struct MemberTraits<Pointer> {
    using RecordType = Record;
    using MemberType = Type;
    static void* access(void* record) { return &(static_cast<Record*>(record)->*Pointer); }
};

template <class V, size_t I> const void* variantGet(const void* variant) {
    return &std::get<I>(*static_cast<const V*>(variant));
}

// Destroys the alternative held before, so earlier pointers into the variant dangle; the new one
// starts value-initialised.
template <class V, size_t I> void* variantEmplace(void* variant) {
    return &static_cast<V*>(variant)->template emplace<I>();
}

template <class V, size_t... I> const VariantOps& variantOps(std::index_sequence<I...>) {
    static const VariantOps ops{
        [](const void* variant) { return qsizetype(static_cast<const V*>(variant)->index()); },
        {&variantGet<V, I>...},
        {&variantEmplace<V, I>...},
        {&codecOf<std::variant_alternative_t<I, V>>...}};
    return ops;
}

} // namespace detail

// T is the inner type, not the optional. The read accessor dereferences without a test, so
// has_value must be asked first; emplace replaces any old value with a fresh one.
template <class T> const OptionalOps& optionalOps() {
    using O = std::optional<T>;
    static constexpr OptionalOps ops{
        [](const void* o) { return static_cast<const O*>(o)->has_value(); },
        [](const void* o) -> const void* { return &**static_cast<const O*>(o); },
        [](void* o) -> void* { return &static_cast<O*>(o)->emplace(); },
        [](void* o) { static_cast<O*>(o)->reset(); }};
    return ops;
}

template <class V> const SequenceOps& sequenceOps() {
    static constexpr SequenceOps ops{
        [](const void* s) { return qsizetype(static_cast<const V*>(s)->size()); },
        [](const void* s, qsizetype i) -> const void* {
            // Needs elements with real addresses, which rules out std::vector<bool>.
            return &(*static_cast<const V*>(s))[size_t(i)];
        },
        [](void* s, qsizetype count) {
            // resize alone would keep old elements: a vector of three reset to two must hold two
            // fresh elements, not the first two old ones.
            static_cast<V*>(s)->clear();
            static_cast<V*>(s)->resize(size_t(count));
        },
        [](void* s, qsizetype i) -> void* { return &(*static_cast<V*>(s))[size_t(i)]; }};
    return ops;
}

template <class M> const MapOps& mapOps() {
    static const MapOps ops{
        [](const void* m) { return qsizetype(static_cast<const M*>(m)->size()); },
        [](const void* m, const std::function<void(const QString&, const void*)>& visit) {
            // std::map iterates in ascending key order, which MapCodec::hash relies on.
            for (const auto& [key, value] : *static_cast<const M*>(m))
                visit(key, &value);
        },
        [](const void* m, const QString& key) -> const void* {
            const M& map = *static_cast<const M*>(m);
            const auto found = map.find(key);
            // Null means that the key is absent; the map is never changed by a lookup.
            return found == map.end() ? nullptr : &found->second;
        },
        [](void* m, const QString& key) -> void* {
            // The assignment clears a value already stored under the key, so decoding starts from
            // a default either way. Map nodes do not move, so the pointer survives later inserts.
            return &((*static_cast<M*>(m))[key] = typename M::mapped_type{});
        }};
    return ops;
}

template <class V> const VariantOps& variantOps() {
    return detail::variantOps<V>(std::make_index_sequence<std::variant_size_v<V>>{});
}

// Enumerators must run from 0 without gaps, because the number serves as a position; the cast back
// from an index does no range check.
template <class E> const EnumCodec::Ops& enumOps() {
    static constexpr EnumCodec::Ops ops{
        [](const void* e) { return int(*static_cast<const E*>(e)); },
        [](void* e, int index) { *static_cast<E*>(e) = E(index); }};
    return ops;
}

// Types match exactly, with no conversions: an int member stops at the static_assert instead of
// passing as qint64. Only the branch taken is instantiated.
template <class T> const Codec& codecOf() {
    if constexpr (std::is_same_v<T, QString>) {
        return stringCodec();
    } else if constexpr (std::is_same_v<T, qint64>) {
        return integerCodec();
    } else if constexpr (std::is_same_v<T, double>) {
        return doubleCodec();
    } else if constexpr (std::is_same_v<T, float>) {
        return floatCodec();
    } else if constexpr (std::is_same_v<T, bool>) {
        return boolCodec();
    } else if constexpr (detail::IsVector<T>::value) {
        // The element getter is stored, not called. Calling it here would re-enter this static's
        // initialisation for a type that contains itself through the array.
        static const ArrayCodec codec(&codecOf<typename T::value_type>, sequenceOps<T>());
        return codec;
    } else if constexpr (detail::IsStringMap<T>::value) {
        static const MapCodec codec(&codecOf<typename T::mapped_type>, mapOps<T>());
        return codec;
    } else if constexpr (std::is_enum_v<T>) {
        // The value T{} carries no information; its type lets argument-dependent lookup find the
        // overload in the enum's own namespace.
        return wireCodec(T{});
    } else {
        // Optionals are unwrapped one level up: makeField passes the inner type here and handles
        // presence through optionalOps.
        static_assert(std::is_class_v<T> && !detail::IsOptional<T>::value,
                      "wire members are QString, qint64, double, float, bool, enums, wire "
                      "records, std::vector, std::map<QString, T>, or std::optional of these");
        return T::wireCodec();
    }
}

} // namespace quillmar::wire
