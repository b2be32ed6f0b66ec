#pragma once

#include <QMetaType>
#include <QSizeF>
#include <cstdint>
#include <memory>

namespace quillmar {

// An inline object stored in the text as U+FFFC OBJECT REPLACEMENT CHARACTER with
// this object under the attachment attribute. Layout reserves its size on the
// line: its width as the character's advance, its height above the baseline.
// Subclasses carry what the object shows; runs compare attachments by identity.
class TextAttachment {
public:
    explicit TextAttachment(QSizeF size = {})
        : size_(size) {}
    virtual ~TextAttachment() = default;

    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }

private:
    QSizeF size_;
};

using TextAttachmentPointer = std::shared_ptr<TextAttachment>;

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::TextAttachmentPointer)
