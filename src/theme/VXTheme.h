/*
 * Defines the contract between a palette and the code that paints with it. A concrete palette
 * overrides the getters, and callers either name a getter directly or hold a ThemeColorKey and go
 * through color(), which is not virtual and so works the same for each palette.
 */
#pragma once

#include "theme/ThemeColorKey.h"

#include <QColor>

namespace quillmar {

// A palette: answers every themable colour. Each getter answers the
// ThemeColorKey of the same name.
class VXTheme {
public:
    // Virtual so that deleting a palette through a VXTheme pointer runs the derived destructor.
    virtual ~VXTheme() = default;

    // Pure like the getters below it: a palette that leaves one out stays abstract and cannot be
    // created.
    virtual QColor windowBackground() const = 0;
    virtual QColor sidebarBackground() const = 0;
    virtual QColor textColor() const = 0;
    virtual QColor secondaryTextColor() const = 0;
    virtual QColor accentColor() const = 0;
    virtual QColor selectionBackground() const = 0;
    virtual QColor codeText() const = 0;
    virtual QColor codeComment() const = 0;
    virtual QColor codeKeyword() const = 0;
    virtual QColor codeString() const = 0;
    virtual QColor codeNumber() const = 0;
    virtual QColor codeType() const = 0;
    virtual QColor codeFunction() const = 0;
    virtual QColor codeProperty() const = 0;
    virtual QColor searchBackground() const = 0;
    virtual QColor commonBackground() const = 0;
    virtual QColor codeBlockBackground() const = 0;
    virtual QColor controlBorderColor() const = 0;
    virtual QColor controlColor() const = 0;
    virtual QColor checkboxBackground() const = 0;
    virtual QColor checkboxBorderColor() const = 0;
    virtual QColor boardColor() const = 0;
    virtual QColor boardBorderColor() const = 0;
    virtual QColor hubMessageBackground() const = 0;
    virtual QColor hubMessageBorderColor() const = 0;
    virtual QColor hubIconBackground() const = 0;

    // The getter that answers the key.
    QColor color(ThemeColorKey key) const;
};

} // namespace quillmar
