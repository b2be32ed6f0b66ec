#pragma once

#include "theme/InstalledTheme.h"
#include "theme/ThemeColorKey.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class SystemAppearance;
class UserDefaults;

// Decides every themable colour of the application.
//
// It lists the installed themes ("Auto", "Light", "Dark" and five shipped
// theme files), remembers in the user defaults which theme is selected, which
// themes "Auto" uses for the light and the dark desktop appearance, and the
// user's colour overrides per theme. A colour is the user's override, else the
// theme file's colour, else the base palette of the theme's base. Every change
// re-applies the appearance to the application and posts "SystemThemeUpdated",
// upon which themed views re-colour themselves.
//
// Changes run on the main thread; called on another thread they are queued
// there and return at once. Lookups take no lock: make them on the main
// thread to see a consistent state.
class ThemeService : public QObject {
    Q_OBJECT
public:
    inline static const QString selectedIDKey = QStringLiteral("Quillmar.Theme.SelectedID");
    inline static const QString defaultLightIDKey = QStringLiteral("Quillmar.Theme.DefaultLightID");
    inline static const QString defaultDarkIDKey = QStringLiteral("Quillmar.Theme.DefaultDarkID");
    inline static const QString colorOverridesKey = QStringLiteral("Quillmar.Theme.ColorOverrides");

    // bundleRoot is the folder holding the theme files, in its "Themes" or
    // "Resources/Themes" folder or at its top (":/" for the built-in ones).
    // The service takes ownership of systemAppearance.
    ThemeService(std::shared_ptr<UserDefaults> defaults, const QString& bundleRoot,
                 SystemAppearance* systemAppearance, QObject* parent = nullptr);
    ~ThemeService() override;

    // The process-wide service, made on first use with the standard user
    // defaults, the built-in themes and the desktop's appearance. It lives on
    // the main thread for the rest of the process.
    static ThemeService& shared();

    const QList<InstalledTheme>& themes() const { return themes_; }
    InstalledTheme selectedTheme() const;
    // The theme "Auto" uses for an appearance ("dark" or "light").
    InstalledTheme defaultTheme(const QString& appearance) const;
    // "dark" or "light": the desktop's current preference.
    QString systemAppearance() const;
    // The given theme, else the selected one; "Auto" stands for the default
    // theme of the desktop's appearance.
    InstalledTheme effectiveTheme(const std::optional<InstalledTheme>& theme = std::nullopt) const;

    // Never fails: ends in the base palette.
    QColor color(ThemeColorKey key,
                 const std::optional<InstalledTheme>& theme = std::nullopt) const;
    // The effective theme has a user override or a file colour for the key.
    bool definesColor(ThemeColorKey key) const;
    bool hasColorOverride(ThemeColorKey key) const;

    void selectTheme(const InstalledTheme& theme);
    void setDefaultTheme(const InstalledTheme& theme);
    // Overrides a colour of the effective theme; blank text removes the
    // override, text without a normal form is ignored.
    void setColorOverride(const QString& colorText, ThemeColorKey key);
    // Removes every override of the effective theme.
    void resetColorOverrides();

    // Applies the appearance the first time; also follows the desktop's
    // appearance from then on. Later calls do nothing.
    void start();
    // Re-applies when the effective theme differs from the one applied last
    // (so only while "Auto" is selected, or before anything was applied).
    void systemAppearanceDidChange();

    static std::optional<QString> normalizedHexColor(QStringView text);
    static std::optional<QColor> parseHexColor(QStringView text);
    // The key's colour in the base palette of a theme base: the dark palette
    // for "dark", the light palette for anything else.
    static QColor basePaletteColor(ThemeColorKey key, QStringView base);

private:
    using ColorTexts = QHash<QString, QString>; // key raw value -> normal form

    void loadThemes(const QString& bundleRoot);
    void loadOverrides();
    void writeOverrides();
    void applyAppearance();
    void updateNativeFieldFill();
    // Runs work now on the main thread, else queues it there.
    void onMainThread(std::function<void()> work);

    std::shared_ptr<UserDefaults> defaults_;
    SystemAppearance* systemAppearance_;
    QList<InstalledTheme> themes_;
    QHash<QString, QHash<ThemeColorKey, QString>> definitions_;
    QHash<QString, ColorTexts> overrides_;
    std::optional<QString> lastAppliedThemeID_;
    bool didStart_ = false;
};

// The effective theme of the shared service is a dark one.
bool isDarkThemeActive();

} // namespace quillmar
