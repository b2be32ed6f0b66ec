/*
 * Adapts a ThemeService to the VXTheme interface, so code that takes a palette can be handed the
 * theme in effect. Each colour getter passes the key of the same name to ThemeService::color,
 * which looks in the user's overrides, then in the theme file's colours, then in the dark or light
 * base palette. Nothing is cached here, so two reads of one colour can differ if the theme changes
 * between them.
 */
#pragma once

#include "theme/ThemeService.h"
#include "theme/VXTheme.h"

namespace quillmar {

// A palette that always answers the effective theme of a service, read at
// the moment each colour is asked for.
class SelectedThemePalette final : public VXTheme {
public:
    // The palette keeps a reference to the service, so the service must outlive it.
    // ThemeService::applyAppearance meets this by building a temporary palette on itself for a
    // single call.
    explicit SelectedThemePalette(const ThemeService& service)
        : service_(service) {}

    QColor windowBackground() const override {
        return service_.color(ThemeColorKey::windowBackground);
    }
    QColor sidebarBackground() const override {
        return service_.color(ThemeColorKey::sidebarBackground);
    }
    QColor textColor() const override { return service_.color(ThemeColorKey::textColor); }
    QColor secondaryTextColor() const override {
        return service_.color(ThemeColorKey::secondaryTextColor);
    }
    QColor accentColor() const override { return service_.color(ThemeColorKey::accentColor); }
    QColor selectionBackground() const override {
        return service_.color(ThemeColorKey::selectionBackground);
    }
    // Every key is looked up separately, so neighbouring code colours may come from different
    // places: this one from an override, the next from the theme file.
    QColor codeText() const override { return service_.color(ThemeColorKey::codeText); }
    QColor codeComment() const override { return service_.color(ThemeColorKey::codeComment); }
    QColor codeKeyword() const override { return service_.color(ThemeColorKey::codeKeyword); }
    QColor codeString() const override { return service_.color(ThemeColorKey::codeString); }
    QColor codeNumber() const override { return service_.color(ThemeColorKey::codeNumber); }
    QColor codeType() const override { return service_.color(ThemeColorKey::codeType); }
    QColor codeFunction() const override { return service_.color(ThemeColorKey::codeFunction); }
    QColor codeProperty() const override { return service_.color(ThemeColorKey::codeProperty); }
    QColor searchBackground() const override {
        return service_.color(ThemeColorKey::searchBackground);
    }
    QColor commonBackground() const override {
        return service_.color(ThemeColorKey::commonBackground);
    }
    QColor codeBlockBackground() const override {
        return service_.color(ThemeColorKey::codeBlockBackground);
    }
    QColor controlBorderColor() const override {
        return service_.color(ThemeColorKey::controlBorderColor);
    }
    QColor controlColor() const override { return service_.color(ThemeColorKey::controlColor); }
    QColor checkboxBackground() const override {
        return service_.color(ThemeColorKey::checkboxBackground);
    }
    QColor checkboxBorderColor() const override {
        return service_.color(ThemeColorKey::checkboxBorderColor);
    }
    QColor boardColor() const override { return service_.color(ThemeColorKey::boardColor); }
    QColor boardBorderColor() const override {
        return service_.color(ThemeColorKey::boardBorderColor);
    }
    QColor hubMessageBackground() const override {
        return service_.color(ThemeColorKey::hubMessageBackground);
    }
    QColor hubMessageBorderColor() const override {
        return service_.color(ThemeColorKey::hubMessageBorderColor);
    }
    QColor hubIconBackground() const override {
        return service_.color(ThemeColorKey::hubIconBackground);
    }

private:
    // Not owned. Being a reference, it also keeps one palette from being assigned to another.
    const ThemeService& service_;
};

} // namespace quillmar
