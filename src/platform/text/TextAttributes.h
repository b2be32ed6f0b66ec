#pragma once

#include "platform/text/ParagraphStyle.h"
#include "platform/text/TextAttachment.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace quillmar {

// Names of the attributes that layout and drawing understand, with the value
// type each holds. Any other name may be stored too and is carried along.
namespace AttributeName {
inline const QString Font = QStringLiteral("Font");                       // QFont
inline const QString ForegroundColor = QStringLiteral("ForegroundColor"); // QColor
inline const QString BackgroundColor = QStringLiteral("BackgroundColor"); // QColor
inline const QString ParagraphStyle = QStringLiteral("ParagraphStyle"); // quillmar::ParagraphStyle
inline const QString Link = QStringLiteral("Link");                     // QUrl or any object
inline const QString Cursor = QStringLiteral("Cursor");                 // int (Qt::CursorShape)
inline const QString UnderlineStyle = QStringLiteral("UnderlineStyle"); // int, 0 none, 1 single
inline const QString UnderlineColor = QStringLiteral("UnderlineColor"); // QColor
inline const QString StrikethroughStyle = QStringLiteral("StrikethroughStyle"); // int
inline const QString StrikethroughColor = QStringLiteral("StrikethroughColor"); // QColor
inline const QString Kern = QStringLiteral("Kern");                     // double, added advance
inline const QString BaselineOffset = QStringLiteral("BaselineOffset"); // double, up is positive
inline const QString Attachment = QStringLiteral("Attachment");         // TextAttachmentPointer
// Lines wholly carrying this key (value true) are laid out collapsed, without height.
inline const QString HiddenLine = QStringLiteral("QuillmarHiddenLine");
// Marks the marker of a folded heading (value true).
inline const QString CollapsedHeader = QStringLiteral("QuillmarCollapsedHeader");
} // namespace AttributeName

// An immutable attribute dictionary (name to value). Copies share one object;
// two dictionaries are equal when they are the same object or hold equal
// values, so storing the same dictionary again is cheap to recognise.
class Attributes {
public:
    using Map = QMap<QString, QVariant>;

    // The empty dictionary; every empty dictionary made this way is one object.
    Attributes();
    explicit Attributes(Map values);
    Attributes(std::initializer_list<std::pair<QString, QVariant>> values);

    const Map& values() const { return *data_; }
    bool isEmpty() const { return data_->isEmpty(); }
    qsizetype size() const { return data_->size(); }
    bool contains(const QString& name) const { return data_->contains(name); }
    // The value for the name; an invalid QVariant when absent.
    QVariant value(const QString& name) const { return data_->value(name); }

    // A dictionary with the name set to the value (this one when it already holds it).
    Attributes with(const QString& name, const QVariant& value) const;
    // A new dictionary with every entry of other added (others keep their values).
    Attributes withAll(const Attributes& other) const;
    // A dictionary without the name (this one when it is absent).
    Attributes without(const QString& name) const;

    bool isSameObject(const Attributes& other) const { return data_ == other.data_; }
    // Identifies the shared object, for caches keyed by dictionary.
    const void* identity() const { return data_.get(); }

    // Typed readers of the known attributes.
    std::optional<QFont> font() const;
    std::optional<QColor> color(const QString& name) const;
    std::optional<ParagraphStyle> paragraphStyle() const;
    TextAttachmentPointer attachment() const;
    double number(const QString& name) const;
    bool flag(const QString& name) const;

    friend bool operator==(const Attributes& a, const Attributes& b) {
        return a.data_ == b.data_ || *a.data_ == *b.data_;
    }

private:
    std::shared_ptr<const Map> data_;
};

} // namespace quillmar
