#pragma once

#include <QString>

namespace quillmar {

// An item the user can rename from its title (a chat file's model).
class RenamableItem {
public:
    virtual ~RenamableItem() = default;
    // The name shown for the item.
    virtual QString displayName() const = 0;
    // Renames the item; the name actually given (a taken name gets a number,
    // unusable characters are cleaned) is displayName() afterwards.
    virtual void rename(const QString& name) = 0;
};

} // namespace quillmar
