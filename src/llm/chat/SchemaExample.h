#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <concepts>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmar {

// What the structured-output derivation sees of an example value, in place
// of reflection: its kind, and for optionals, objects, enumerations and
// collections what they hold. Built by exampleOf() below.
class SchemaExample {
public:
    enum class Kind {
        string,
        boolean,
        integer,
        number,
        date,
        optional,
        object,
        enumeration,
        collection,
        // A tuple, dictionary, set or anything else the derivation cannot describe.
        unsupported
    };
    using Properties = std::vector<std::pair<QString, SchemaExample>>;

    static SchemaExample ofKind(Kind kind) { return SchemaExample(kind); }
    // An optional holding `held`, or nothing.
    static SchemaExample optional(std::optional<SchemaExample> held);
    // A structure or class: its stored fields in declaration order.
    static SchemaExample object(Properties properties);
    // An enumeration value; `caseNames` only when its type lists the names
    // the answer may use (JSONSchemaEnumConvertible).
    static SchemaExample enumeration(std::optional<std::vector<QString>> caseNames);
    static SchemaExample collection(std::vector<SchemaExample> elements);

    Kind kind() const { return kind_; }
    // The value an optional holds; its elements for a collection.
    const std::vector<SchemaExample>& children() const { return children_; }
    const Properties& properties() const { return properties_; }
    const std::optional<std::vector<QString>>& caseNames() const { return caseNames_; }

private:
    explicit SchemaExample(Kind kind)
        : kind_(kind) {}

    Kind kind_;
    std::vector<SchemaExample> children_;
    Properties properties_;
    std::optional<std::vector<QString>> caseNames_;
};

// A type that describes its JSON shape by example: a static `example()` value
// whose `schemaExample()` lists its stored fields, each through exampleOf:
//
//   struct Answer {
//       QString title; std::optional<qint64> limit;
//       static Answer example() { return {"Title", 5}; }
//       SchemaExample schemaExample() const {
//           return SchemaExample::object({{"title", exampleOf(title)}, {"limit",
//           exampleOf(limit)}});
//       }
//   };
template <class T>
concept JSONSchemaConvertible = requires(const T& value) {
    { T::example() } -> std::convertible_to<T>;
    { value.schemaExample() } -> std::same_as<SchemaExample>;
};

// An enumeration that names its cases for the answer: a function
// `caseNames(E)` found by argument-dependent lookup.
template <class E>
concept JSONSchemaEnumConvertible = std::is_enum_v<E> && requires(E value) {
    { caseNames(value) } -> std::convertible_to<std::vector<QString>>;
};

template <class T> SchemaExample exampleOf(const T& value);

// A name of its own, not "detail": a file that uses namespace wire sees
// wire::detail as well.
namespace exampletraits {
template <class T> struct IsSequence : std::false_type {};
template <class T> struct IsSequence<std::vector<T>> : std::true_type {};
template <class T> struct IsSequence<QList<T>> : std::true_type {};
template <class T> struct IsOptionalExample : std::false_type {};
template <class T> struct IsOptionalExample<std::optional<T>> : std::true_type {};
} // namespace exampletraits

template <class T> SchemaExample exampleOf(const T& value) {
    using Kind = SchemaExample::Kind;
    if constexpr (std::is_same_v<T, QString>) {
        return SchemaExample::ofKind(Kind::string);
    } else if constexpr (std::is_same_v<T, bool>) {
        return SchemaExample::ofKind(Kind::boolean);
    } else if constexpr (std::is_integral_v<T>) {
        return SchemaExample::ofKind(Kind::integer);
    } else if constexpr (std::is_floating_point_v<T>) {
        return SchemaExample::ofKind(Kind::number);
    } else if constexpr (std::is_same_v<T, QDateTime> || std::is_same_v<T, QDate>) {
        return SchemaExample::ofKind(Kind::date);
    } else if constexpr (exampletraits::IsOptionalExample<T>::value) {
        if (!value)
            return SchemaExample::optional(std::nullopt);
        return SchemaExample::optional(exampleOf(*value));
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (JSONSchemaEnumConvertible<T>)
            return SchemaExample::enumeration(std::vector<QString>(caseNames(value)));
        else
            return SchemaExample::enumeration(std::nullopt);
    } else if constexpr (exampletraits::IsSequence<T>::value) {
        std::vector<SchemaExample> elements;
        for (const auto& element : value)
            elements.push_back(exampleOf(element));
        return SchemaExample::collection(std::move(elements));
    } else if constexpr (requires {
                             { value.schemaExample() } -> std::same_as<SchemaExample>;
                         }) {
        return value.schemaExample();
    } else {
        return SchemaExample::ofKind(Kind::unsupported);
    }
}

} // namespace quillmar
