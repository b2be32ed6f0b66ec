/*
 * Answers the theme's colour getters from two sources: a Stored set passed in at construction, and
 * the system colours belonging to the palette's appearance. Stored colours are copied once and
 * have no setter, while system colours are looked up again on each call. A concrete palette
 * therefore only has to hand its appearance and its colours to the protected constructor.
 */
#pragma once

#include "theme/SystemColors.h"
#include "theme/VXTheme.h"

namespace quillmar {

// What the two base palettes share: eighteen stored colours, and eight
// colours taken from the desktop's standard colours of the palette's own
// appearance (so a dark palette answers dark system colours even while the
// application shows the light appearance).
class BasePalette : public VXTheme {
public:
    // The fields all have the same type, so a positional initialiser follows their order without
    // complaint from the compiler: moving or inserting one shifts the colours after it. A field
    // left out stays an invalid QColor.
    struct Stored {
        QColor searchBackground;
        QColor commonBackground;
        QColor codeBlockBackground;
        QColor controlBorderColor;
        QColor controlColor;
        QColor boardColor;
        QColor boardBorderColor;
        QColor hubMessageBackground;
        QColor hubMessageBorderColor;
        QColor hubIconBackground;
        QColor codeText;
        QColor codeComment;
        QColor codeKeyword;
        QColor codeString;
        QColor codeNumber;
        QColor codeType;
        QColor codeFunction;
        QColor codeProperty;
    };

    // The window and the sidebar share one system colour, so they differ only if a derived palette
    // overrides one of them.
    QColor windowBackground() const override { return system().windowBackground; }
    QColor sidebarBackground() const override { return system().windowBackground; }
    QColor textColor() const override { return system().label; }
    QColor secondaryTextColor() const override { return system().secondaryLabel; }
    QColor accentColor() const override { return system().controlAccent; }
    QColor selectionBackground() const override { return system().selectedTextBackground; }
    QColor codeText() const override { return stored_.codeText; }
    QColor codeComment() const override { return stored_.codeComment; }
    QColor codeKeyword() const override { return stored_.codeKeyword; }
    QColor codeString() const override { return stored_.codeString; }
    QColor codeNumber() const override { return stored_.codeNumber; }
    QColor codeType() const override { return stored_.codeType; }
    QColor codeFunction() const override { return stored_.codeFunction; }
    QColor codeProperty() const override { return stored_.codeProperty; }
    QColor searchBackground() const override { return stored_.searchBackground; }
    QColor commonBackground() const override { return stored_.commonBackground; }
    QColor codeBlockBackground() const override { return stored_.codeBlockBackground; }
    QColor controlBorderColor() const override { return stored_.controlBorderColor; }
    QColor controlColor() const override { return stored_.controlColor; }
    // The checkbox colours go through the virtual getters and not through stored_, so a derived
    // palette that overrides controlColor() or controlBorderColor() changes its checkboxes too.
    QColor checkboxBackground() const override { return controlColor(); }
    QColor checkboxBorderColor() const override { return controlBorderColor(); }
    QColor boardColor() const override { return stored_.boardColor; }
    QColor boardBorderColor() const override { return stored_.boardBorderColor; }
    QColor hubMessageBackground() const override { return stored_.hubMessageBackground; }
    QColor hubMessageBorderColor() const override { return stored_.hubMessageBorderColor; }
    QColor hubIconBackground() const override { return stored_.hubIconBackground; }

    Appearance appearance() const { return appearance_; }

protected:
    // Protected, so a base palette exists only as part of a derived one.
    BasePalette(Appearance appearance, const Stored& stored)
        : appearance_(appearance)
        , stored_(stored) {}

private:
    // Passing appearance_ is what ties the system colours to this palette; each getter that uses
    // them goes through here.
    const SystemColors& system() const { return SystemColors::of(appearance_); }

    Appearance appearance_;
    Stored stored_;
};

} // namespace quillmar
