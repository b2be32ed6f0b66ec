/*
 * Decides which theme is in effect, answers colour queries for it and stores the user's choices.
 * The selected and default themes are read from the user defaults each time, while the theme list,
 * file colours and overrides are loaded by the constructor and kept in memory. The changing
 * methods pass their work through onMainThread, write the new state and then call applyAppearance,
 * which updates the application and posts the notification. System appearance changes are followed
 * only after start.
 */
#include "theme/ThemeService.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "theme/ApplicationAppearance.h"
#include "theme/HexColor.h"
#include "theme/NativeFieldFill.h"
#include "theme/SelectedThemePalette.h"
#include "theme/SystemAppearance.h"
#include "theme/ThemeDefinition.h"
#include "theme/VXThemDark.h"
#include "theme/VXThemLight.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace quillmar {
namespace {

// Theme ids are this prefix plus a short name, such as builtin:silver-dark. They are stored in the
// user defaults, so a changed prefix or short name would leave saved choices and overrides without
// a match.
const QString builtinPrefix = QStringLiteral("builtin:");
const QString autoBase = QStringLiteral("auto");
const QString darkBase = QStringLiteral("dark");
const QString lightBase = QStringLiteral("light");

struct ShippedTheme {
    const char* shortName;
    const char* fallbackName;
    // A theme file must state this same base, or its name and colours are ignored.
    const char* base;
};

// The themes shipped as files, in list order after "Auto", "Light", "Dark".
constexpr ShippedTheme shippedThemes[] = {
    {"silver-dark", "Silver Dark", "dark"},    {"jade-dark", "Jade Dark", "dark"},
    {"polaris-dark", "Polaris Dark", "dark"},  {"sunset-dark", "Sunset Dark", "dark"},
    {"sunset-light", "Sunset Light", "light"},
};

// Tries Themes/, Resources/Themes/ and then the root itself, and returns the first file that
// exists. An empty result means none does.
QString themeFilePath(const QString& bundleRoot, const QString& shortName) {
    const QDir root(bundleRoot);
    const QString fileName = shortName + QStringLiteral(".json");
    for (const QString& folder :
         {QStringLiteral("Themes/"), QStringLiteral("Resources/Themes/"), QString()}) {
        const QString path = root.filePath(folder + fileName);
        if (QFile::exists(path)) {
            return path;
        }
    }
    return {};
}

// Without an application object the caller counts as being on the main thread, so onMainThread
// runs its work at once instead of queueing it.
bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

} // namespace

ThemeService::ThemeService(std::shared_ptr<UserDefaults> defaults, const QString& bundleRoot,
                           SystemAppearance* systemAppearance, QObject* parent)
    : QObject(parent)
    , defaults_(std::move(defaults))
    , systemAppearance_(systemAppearance) {
    // Takes ownership, and as a child the object moves along when shared moves the service to
    // another thread.
    systemAppearance_->setParent(this);
    // Themes come first because loadOverrides keeps only entries whose id is in themes_.
    loadThemes(bundleRoot);
    loadOverrides();
}

ThemeService::~ThemeService() = default;

ThemeService& ThemeService::shared() {
    static ThemeService* const service = [] {
        // Never destroyed: views may ask for colours until the process ends.
        auto* created = new ThemeService(UserDefaults::standard(), QStringLiteral(":/"),
                                         new SystemAppearance());
        // The first caller may be on another thread; queued work must run on the application's
        // thread, so the service is moved there.
        if (const QCoreApplication* application = QCoreApplication::instance()) {
            created->moveToThread(application->thread());
        }
        return created;
    }();
    return *service;
}

void ThemeService::loadThemes(const QString& bundleRoot) {
    themes_ = {
        //: Settings > Theme, built-in theme name
        {builtinPrefix + autoBase, tr("Auto"), autoBase},
        //: Settings > Theme, built-in theme name
        {builtinPrefix + lightBase, tr("Light"), lightBase},
        //: Settings > Theme, built-in theme name
        {builtinPrefix + darkBase, tr("Dark"), darkBase},
    };
    for (const ShippedTheme& shipped : shippedThemes) {
        const QString shortName = QString::fromLatin1(shipped.shortName);
        const QString id = builtinPrefix + shortName;
        const QString base = QString::fromLatin1(shipped.base);
        InstalledTheme theme{id, QString::fromLatin1(shipped.fallbackName), base};
        const QString path = themeFilePath(bundleRoot, shortName);
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const auto definition = ThemeDefinition::parse(file.readAll());
            if (!definition) {
                Logger::error(path + QStringLiteral(": ") + describe(definition.error()),
                              "init(defaults:bundle:)", __LINE__);
            } else if (definition->base == base && !definition->name.trimmed().isEmpty()) {
                definitions_.insert(id, definition->colors);
                theme.name = definition->name;
            }
        }
        // Added even when its file is absent or rejected; its colours then come from the base
        // palette unless overridden.
        themes_.append(theme);
    }
}

void ThemeService::loadOverrides() {
    const auto stored = defaults_->dictionaryForKey(colorOverridesKey);
    if (!stored) {
        return;
    }
    // All or nothing: one entry of another form discards the stored value.
    QHash<QString, QVariantMap> entries;
    for (auto entry = stored->cbegin(); entry != stored->cend(); ++entry) {
        if (entry.value().metaType() != QMetaType::fromType<QVariantMap>()) {
            return;
        }
        const QVariantMap colors = entry.value().toMap();
        for (const QVariant& value : colors) {
            if (value.metaType() != QMetaType::fromType<QString>()) {
                return;
            }
        }
        entries.insert(entry.key(), colors);
    }
    // Every entry has the right types by now, and this pass filters them one by one. Overrides for
    // unknown themes, for Auto, for unknown keys or without a normal colour form are dropped, and
    // the next writeOverrides, which replaces the whole stored value, removes them from the
    // defaults too.
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const bool installed = std::ranges::any_of(themes_, [&](const InstalledTheme& theme) {
            return theme.id == entry.key() && theme.base != autoBase;
        });
        if (!installed) {
            continue;
        }
        ColorTexts colors;
        for (auto color = entry.value().cbegin(); color != entry.value().cend(); ++color) {
            const auto normal = normalizedHexColor(color.value().toString());
            if (themeColorKeyFromRawValue(color.key()) && normal) {
                colors.insert(color.key(), *normal);
            }
        }
        if (!colors.isEmpty()) {
            overrides_.insert(entry.key(), colors);
        }
    }
}

void ThemeService::writeOverrides() {
    QVariantMap stored;
    for (auto entry = overrides_.cbegin(); entry != overrides_.cend(); ++entry) {
        QVariantMap colors;
        for (auto color = entry.value().cbegin(); color != entry.value().cend(); ++color) {
            colors.insert(color.key(), color.value());
        }
        stored.insert(entry.key(), colors);
    }
    // A failed write is only logged; the overrides in memory stay in force for this run.
    if (const auto written = defaults_->setObject(colorOverridesKey, stored); !written) {
        Logger::error(written.error().description, "setColorOverride(_:for:)", __LINE__);
    }
}

// A missing or unknown stored id falls back to the first entry, Auto.
InstalledTheme ThemeService::selectedTheme() const {
    if (const auto id = defaults_->stringForKey(selectedIDKey)) {
        for (const InstalledTheme& theme : themes_) {
            if (theme.id == *id) {
                return theme;
            }
        }
    }
    return themes_.constFirst();
}

// Expects "dark" or "light". A stored id counts only if that theme has the asked base, so a light
// theme saved under the dark key is passed over. The fallbacks are silver-dark and the plain Light
// theme.
InstalledTheme ThemeService::defaultTheme(const QString& appearance) const {
    const bool dark = appearance == darkBase;
    if (const auto id = defaults_->stringForKey(dark ? defaultDarkIDKey : defaultLightIDKey)) {
        for (const InstalledTheme& theme : themes_) {
            if (theme.id == *id && theme.base == appearance) {
                return theme;
            }
        }
    }
    const QString fallbackID = builtinPrefix + (dark ? QStringLiteral("silver-dark") : lightBase);
    for (const InstalledTheme& theme : themes_) {
        if (theme.id == fallbackID) {
            return theme;
        }
    }
    return themes_.at(dark ? 2 : 1);
}

QString ThemeService::systemAppearance() const {
    return systemAppearance_->name();
}

// Replaces Auto by the default theme for the system appearance, so Auto itself is not returned.
// With Auto selected, a dark system and no stored default, the result is silver-dark.
InstalledTheme ThemeService::effectiveTheme(const std::optional<InstalledTheme>& theme) const {
    const InstalledTheme chosen = theme ? *theme : selectedTheme();
    if (chosen.base == autoBase) {
        return defaultTheme(systemAppearance());
    }
    return chosen;
}

// The first source that has the key wins: override, theme file, base palette. For Silver Dark
// without an override for codeText, the file's colour is used, or VXThemDark's if the file has
// none.
QColor ThemeService::color(ThemeColorKey key, const std::optional<InstalledTheme>& theme) const {
    const InstalledTheme effective = effectiveTheme(theme);
    if (const auto overrides = overrides_.constFind(effective.id); overrides != overrides_.cend()) {
        if (const auto text = overrides->constFind(rawValue(key)); text != overrides->cend()) {
            // An override hides the file colour even when it gives no colour.
            return parseHexColor(text.value()).value_or(basePaletteColor(key, effective.base));
        }
    }
    const auto definition = definitions_.constFind(effective.id);
    if (definition != definitions_.cend()) {
        if (const auto text = definition->constFind(key); text != definition->cend()) {
            if (const auto parsed = parseHexColor(text.value())) {
                return *parsed;
            }
        }
    }
    return basePaletteColor(key, effective.base);
}

bool ThemeService::hasColorOverride(ThemeColorKey key) const {
    return overrides_.value(effectiveTheme().id).contains(rawValue(key));
}

bool ThemeService::definesColor(ThemeColorKey key) const {
    return hasColorOverride(key) || definitions_.value(effectiveTheme().id).contains(key);
}

void ThemeService::selectTheme(const InstalledTheme& theme) {
    onMainThread([this, theme] {
        // Only themes equal to an installed one are accepted, and choosing the current one again
        // neither writes nor notifies.
        if (!themes_.contains(theme) || theme.id == selectedTheme().id) {
            return;
        }
        if (const auto written = defaults_->setObject(selectedIDKey, theme.id); !written) {
            Logger::error(written.error().description, "selectTheme(_:)", __LINE__);
        }
        // The new choice is read back from the defaults here, so the write has to come first.
        applyAppearance();
    });
}

void ThemeService::setDefaultTheme(const InstalledTheme& theme) {
    onMainThread([this, theme] {
        if (!themes_.contains(theme) || theme.base == autoBase) {
            return;
        }
        const QString key = theme.base == darkBase ? defaultDarkIDKey : defaultLightIDKey;
        if (defaults_->stringForKey(key) == theme.id) {
            return;
        }
        if (const auto written = defaults_->setObject(key, theme.id); !written) {
            Logger::error(written.error().description, "setDefaultTheme(_:)", __LINE__);
        }
        applyAppearance();
    });
}

void ThemeService::setColorOverride(const QString& colorText, ThemeColorKey key) {
    onMainThread([this, colorText, key] {
        // Taken when the work runs, not when it was requested. With Auto selected, the colour
        // belongs to the default theme then in effect.
        const QString themeID = effectiveTheme().id;
        const QString raw = rawValue(key);
        // Blank text removes the override. Nothing is written or announced if there was none.
        if (colorText.trimmed().isEmpty()) {
            auto entry = overrides_.find(themeID);
            if (entry == overrides_.end() || !entry->remove(raw)) {
                return;
            }
            // Empty entries are removed so that resetColorOverrides finds nothing to do for a
            // theme whose last override is gone.
            if (entry->isEmpty()) {
                overrides_.erase(entry);
            }
        } else {
            const auto normal = normalizedHexColor(colorText);
            // Normal forms are compared, so another spelling of the same colour changes nothing.
            if (!normal || overrides_.value(themeID).value(raw) == *normal) {
                return;
            }
            overrides_[themeID].insert(raw, *normal);
        }
        writeOverrides();
        applyAppearance();
    });
}

void ThemeService::resetColorOverrides() {
    onMainThread([this] {
        if (overrides_.remove(effectiveTheme().id) == 0) {
            return;
        }
        writeOverrides();
        applyAppearance();
    });
}

void ThemeService::start() {
    onMainThread([this] {
        // A second call must not connect again, or each system change would be handled twice.
        if (didStart_) {
            return;
        }
        didStart_ = true;
        connect(systemAppearance_, &SystemAppearance::appearanceChanged, this,
                &ThemeService::systemAppearanceDidChange);
        applyAppearance();
    });
}

void ThemeService::systemAppearanceDidChange() {
    onMainThread([this] {
        // With a fixed theme selected the effective id is unchanged, so a system change ends here.
        if (lastAppliedThemeID_ == effectiveTheme().id) {
            return;
        }
        applyAppearance();
    });
}

// Common end of each change. The appearance is applied before the notification is posted, so
// observers that react at once find it in place.
void ThemeService::applyAppearance() {
    const InstalledTheme effective = effectiveTheme();
    ApplicationAppearance::apply(SelectedThemePalette(*this),
                                 effective.base == darkBase ? Appearance::dark : Appearance::light);
    lastAppliedThemeID_ = effective.id;
    NotificationCenter::defaultCenter().post(notifications::systemThemeUpdated);
    // Queued, so the field fill runs from the event loop after this method has returned, and it
    // reads the colours in effect then.
    QMetaObject::invokeMethod(this, &ThemeService::updateNativeFieldFill, Qt::QueuedConnection);
}

void ThemeService::updateNativeFieldFill() {
    // Once the fill is installed it follows every theme, also one that
    // defines neither colour; until then such themes leave fields alone.
    if (!NativeFieldFill::isInstalled() && !definesColor(ThemeColorKey::controlColor) &&
        !definesColor(ThemeColorKey::controlBorderColor)) {
        return;
    }
    NativeFieldFill::apply(color(ThemeColorKey::controlColor),
                           color(ThemeColorKey::controlBorderColor));
}

// On the main thread the work is done on return; from another thread it is only queued, so the
// caller cannot count on the change yet. Queued work outlives the call that made it, so it must
// own its data, and the callers capture their arguments by value.
void ThemeService::onMainThread(std::function<void()> work) {
    if (isMainThread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }
}

std::optional<QString> ThemeService::normalizedHexColor(QStringView text) {
    // The qualification is needed: without it the name would find this member and call itself.
    return quillmar::normalizedHexColor(text);
}

std::optional<QColor> ThemeService::parseHexColor(QStringView text) {
    return quillmar::parseHexColor(text);
}

QColor ThemeService::basePaletteColor(ThemeColorKey key, QStringView base) {
    // Every base other than dark gets the light palette.
    if (base == darkBase) {
        return VXThemDark().color(key);
    }
    return VXThemLight().color(key);
}

bool isDarkThemeActive() {
    return ThemeService::shared().effectiveTheme().base == darkBase;
}

} // namespace quillmar
