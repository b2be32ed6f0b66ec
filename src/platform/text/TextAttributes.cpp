/*
 * Implements a dictionary whose changes build a new map instead of altering the shared one, so
 * copies can hold the same object. with() and without() return the same object when nothing would
 * change, which keeps identity() stable for caches. The typed readers accept exact types, while
 * number() and flag() convert.
 */
#include "platform/text/TextAttributes.h"

namespace quillmar {

namespace {

// The static is built once, on first use, and gives empty dictionaries a common identity.
const std::shared_ptr<const Attributes::Map>& emptyMap() {
    static const std::shared_ptr<const Attributes::Map> empty =
        std::make_shared<const Attributes::Map>();
    return empty;
}

} // namespace

Attributes::Attributes()
    : data_(emptyMap()) {}

Attributes::Attributes(Map values)
    : data_(values.isEmpty() ? emptyMap() : std::make_shared<const Map>(std::move(values))) {}

Attributes::Attributes(std::initializer_list<std::pair<QString, QVariant>> values) {
    Map map;
    // When a name is listed twice, the later value wins.
    for (const auto& [name, value] : values)
        map.insert(name, value);
    data_ = map.isEmpty() ? emptyMap() : std::make_shared<const Map>(std::move(map));
}

Attributes Attributes::with(const QString& name, const QVariant& value) const {
    const auto found = data_->constFind(name);
    // An absent name is stored even when the value is an invalid QVariant.
    if (found != data_->constEnd() && found.value() == value)
        return *this;
    Map copy = *data_;
    copy.insert(name, value);
    return Attributes(std::move(copy));
}

// Values of other win for names in both. The result is a new object even when other is empty, so
// isSameObject() is false although the two compare equal.
Attributes Attributes::withAll(const Attributes& other) const {
    Map copy = *data_;
    for (auto it = other.data_->constBegin(); it != other.data_->constEnd(); ++it)
        copy.insert(it.key(), it.value());
    Attributes result;
    result.data_ = std::make_shared<const Map>(std::move(copy));
    return result;
}

Attributes Attributes::without(const QString& name) const {
    if (!data_->contains(name))
        return *this;
    Map copy = *data_;
    copy.remove(name);
    // Removing the last entry leads back to the shared empty object through this constructor.
    return Attributes(std::move(copy));
}

std::optional<QFont> Attributes::font() const {
    const QVariant value = data_->value(AttributeName::Font);
    // The exact type check keeps QVariant from converting, say, a string into a font. An absent
    // name fails it as well.
    if (value.metaType() != QMetaType::fromType<QFont>())
        return std::nullopt;
    return value.value<QFont>();
}

std::optional<QColor> Attributes::color(const QString& name) const {
    const QVariant value = data_->value(name);
    if (value.metaType() != QMetaType::fromType<QColor>())
        return std::nullopt;
    return value.value<QColor>();
}

std::optional<ParagraphStyle> Attributes::paragraphStyle() const {
    const QVariant value = data_->value(AttributeName::ParagraphStyle);
    if (value.metaType() != QMetaType::fromType<ParagraphStyle>())
        return std::nullopt;
    return value.value<ParagraphStyle>();
}

TextAttachmentPointer Attributes::attachment() const {
    const QVariant value = data_->value(AttributeName::Attachment);
    // A pointer stored as shared_ptr to a subclass has another meta type and reads as nullptr.
    if (value.metaType() != QMetaType::fromType<TextAttachmentPointer>())
        return nullptr;
    return value.value<TextAttachmentPointer>();
}

// Converts, so an int 1 reads as 1.0. Absent and unconvertible values both give 0.
double Attributes::number(const QString& name) const {
    const QVariant value = data_->value(name);
    return value.isValid() ? value.toDouble() : 0.0;
}

// Numbers count as true when they are not zero, so an underline style of 1 reads as true.
bool Attributes::flag(const QString& name) const {
    const QVariant value = data_->value(name);
    return value.isValid() && value.toBool();
}

} // namespace quillmar
