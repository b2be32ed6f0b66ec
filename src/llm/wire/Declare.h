#pragma once

// What a record's .cpp includes to declare its codec: the field helpers
// (field, lenient, tolerant, merged, otherMembers, anyOfMember) and
// the builders of enumerations and unions. See WireValue.h for the header side.

#include "llm/wire/CodecOf.h"
#include "llm/wire/RecordCodec.h"

#include <initializer_list>

namespace quillmar::wire {

namespace detail {

template <auto Member> using MemberType = typename MemberTraits<Member>::MemberType;

template <auto Member> Field makeField(const char* key, FieldRole required, FieldRole optional) {
    using M = MemberType<Member>;
    if constexpr (IsOptional<M>::value)
        return {key, optional, &codecOf<typename M::value_type>, &MemberTraits<Member>::access,
                &optionalOps<typename M::value_type>()};
    else
        return {key, required, &codecOf<M>, &MemberTraits<Member>::access, nullptr};
}

template <auto Member> constexpr bool isOptionalMember = IsOptional<MemberType<Member>>::value;

} // namespace detail

// A plain member: required unless it is a std::optional.
template <auto Member> Field field(const char* key) {
    return detail::makeField<Member>(key, FieldRole::Required, FieldRole::Optional);
}

// A member that may take its default when its key is missing or its value is
// null, as the decoder's ParsingOptions allow; an optional member is also left
// absent on any other failure.
template <auto Member> Field lenient(const char* key) {
    return detail::makeField<Member>(key, FieldRole::Lenient, FieldRole::LenientOptional);
}

// An optional member that any decoding failure leaves absent.
template <auto Member> Field tolerant(const char* key) {
    static_assert(detail::isOptionalMember<Member>, "a tolerant member is a std::optional");
    return detail::makeField<Member>(key, FieldRole::Tolerant, FieldRole::Tolerant);
}

// An allOf part, decoded from and written into the record's own object.
template <auto Member> Field merged() {
    static_assert(!detail::isOptionalMember<Member>, "allOf parts are required");
    return detail::makeField<Member>(nullptr, FieldRole::Merged, FieldRole::Merged);
}

// The members that no key of the record names (its additional properties): a
// std::map<QString, T> or a FreeFormObject. Not named after the member it
// usually binds, `additionalProperties`, which would hide it in the record's
// own functions.
template <auto Member> Field otherMembers() {
    return detail::makeField<Member>(nullptr, FieldRole::AdditionalProperties,
                                     FieldRole::AdditionalProperties);
}

// A member `valueN` of an anyOf payload.
template <auto Member> Field anyOfMember() {
    static_assert(detail::isOptionalMember<Member>, "anyOf members are std::optional");
    return detail::makeField<Member>(nullptr, FieldRole::Optional, FieldRole::Optional);
}

// A string enumeration E with raw values in enumerator order.
template <class E> EnumCodec stringEnum(QString name, std::vector<const char*> rawValues) {
    static_assert(std::is_enum_v<E>);
    return EnumCodec(std::move(name), std::move(rawValues), enumOps<E>());
}

// A oneOf without discriminator over the std::variant member of a union type.
template <auto Member> OneOfCodec oneOf(QString name, OneOfFailure failure = {}) {
    return OneOfCodec(std::move(name), &detail::MemberTraits<Member>::access,
                      variantOps<detail::MemberType<Member>>(), std::move(failure));
}

// A oneOf by discriminator: for each alternative, in variant order, the
// values of the discriminator member that select it.
template <auto Member>
DiscriminatedCodec discriminated(QString name, std::string discriminator,
                                 std::vector<std::vector<std::string>> accepted) {
    return DiscriminatedCodec(std::move(name), &detail::MemberTraits<Member>::access,
                              variantOps<detail::MemberType<Member>>(), std::move(discriminator),
                              std::move(accepted));
}

// An enumeration with payloads in the keyed form; case names in variant order.
template <auto Member> KeyedCodec keyed(QString name, std::vector<std::string> caseNames) {
    return KeyedCodec(std::move(name), &detail::MemberTraits<Member>::access,
                      variantOps<detail::MemberType<Member>>(), std::move(caseNames));
}

} // namespace quillmar::wire
