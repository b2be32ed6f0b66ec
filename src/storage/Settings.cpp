/*
 * Turns loosely typed values in the standard user defaults into typed preferences, with a fallback
 * for anything absent or malformed. Reads start at defaults(), which also reports a load problem,
 * and then pass through a conversion that rejects a value as a whole instead of repairing it.
 * Writes end in store() or remove(), which log a failure under the setter's own name and line. The
 * setters that notify compare with the value as read now, write, and post last, so an observer
 * that reads the setting back finds the new one.
 */
#include "storage/Settings.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"

#include <QDir>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace quillmar::Settings {

namespace {

// The standard user defaults. Why their file could not be used (it is kept,
// never overwritten) is logged once per instance, at the first access.
std::shared_ptr<UserDefaults> defaults() {
    static std::mutex mutex;
    // Weak, so that remembering the reported instance does not keep it alive. Once that instance
    // is gone, lock() gives null, which differs from its successor, and the successor is checked
    // in turn.
    static std::weak_ptr<UserDefaults> reported;
    auto standard = UserDefaults::standard();
    {
        // The lock covers only the comparison and the mark. Logging happens after it is released,
        // so a logger that came back to defaults() would neither block on the mutex nor report
        // twice.
        const std::lock_guard guard(mutex);
        if (reported.lock() == standard) {
            return standard;
        }
        reported = standard;
    }
    if (const auto problem = standard->loadError()) {
        Logger::error(problem->description, "Settings", __LINE__);
    }
    return standard;
}

// Settings report nothing to their callers: a failed save is logged, and the
// value still holds in memory for this run.
void store(const QString& key, const QVariant& value, const char* function, int line) {
    // function and line come from the calling setter, so the log entry points to the preference
    // that failed and not to this helper.
    if (const auto stored = defaults()->setObject(key, value); !stored) {
        Logger::error(stored.error().description, function, line);
    }
}

void remove(const QString& key, const char* function, int line) {
    if (const auto removed = defaults()->removeObject(key); !removed) {
        Logger::error(removed.error().description, function, line);
    }
}

void postSettingsChanged(const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(notifications::settingsChanged, {}, userInfo);
}

double clampedFontSize(std::optional<double> size, double minimum, double maximum) {
    // This test must precede the clamp: NaN compares false with both bounds and would pass through
    // std::clamp, and an infinity would become a bound instead of the default. With bounds 10 and
    // 24, 8 gives 10, 30 gives 24 and NaN gives 13.
    if (!size || !std::isfinite(*size)) {
        return defaultFontSize;
    }
    return std::clamp(*size, minimum, maximum);
}

std::optional<QStringList> stringList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        // The type is compared instead of converted, because QVariant would readily turn the
        // number 5 into the text "5".
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

// A stored map whose values all convert with convert, else none.
template <typename T, typename Convert>
std::optional<QMap<QString, T>> typedMap(const QString& key, Convert convert) {
    const auto map = defaults()->dictionaryForKey(key);
    if (!map) {
        return std::nullopt;
    }
    QMap<QString, T> typed;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        // One failed conversion gives up the whole map. With string as convert, {"a": "x", "b": 5}
        // gives none, so "a" is not available either.
        std::optional<T> value = convert(it.value());
        if (!value) {
            return std::nullopt;
        }
        typed.insert(it.key(), std::move(*value));
    }
    return typed;
}

// Also covers a missing map entry: QVariantMap::value() then returns an invalid variant, whose
// type is not QString, so the result is none.
std::optional<QString> string(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

QString vendorOptionKey(const QString& vendorID, const QString& key) {
    return vendorID + QLatin1Char('_') + key;
}

// A file URL's standardized path; relative paths count from the working folder.
QString standardizedFilePath(const QString& path) {
    // Adding and removing recent items both pass through here, so that two spellings of one path
    // compare equal. With the working folder /home/u, "a/n.md" becomes /home/u/a/n.md before it is
    // standardized; an absolute path skips that step.
    return standardizedPath(QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)));
}

QStringList recentlyOpenedItems() {
    return defaults()->stringArrayForKey(Key::recentlyOpenedItems).value_or(QStringList());
}

} // namespace

// These texts are the stored form, so the enumerators may be reordered, but changing a text makes
// values saved earlier unrecognized, and they then read as top.
QString rawValue(ChecklistCheckedPlacement placement) {
    switch (placement) {
    case ChecklistCheckedPlacement::top:
        return QStringLiteral("top");
    case ChecklistCheckedPlacement::bottom:
        return QStringLiteral("bottom");
    case ChecklistCheckedPlacement::doNotMove:
        return QStringLiteral("doNotMove");
    }
    Q_UNREACHABLE();
}

std::optional<ChecklistCheckedPlacement> checklistCheckedPlacementFromRawValue(const QString& raw) {
    // Comparing with rawValue() keeps both directions in step. A new enumerator must be added to
    // this list as well, or its stored text reads as none. The match is exact: "Top" is not "top".
    for (const auto placement : {ChecklistCheckedPlacement::top, ChecklistCheckedPlacement::bottom,
                                 ChecklistCheckedPlacement::doNotMove}) {
        if (raw == rawValue(placement)) {
            return placement;
        }
    }
    return std::nullopt;
}

InterfaceFontOption InterfaceFontOption::fromStoredValue(const std::optional<QString>& stored) {
    if (!stored || stored->trimmed().isEmpty()) {
        return systemDefault();
    }
    if (*stored == systemMonospacedMarker) {
        return systemMonospaced();
    }
    return family(*stored);
}

// The inverse of fromStoredValue(): none makes the setter remove the key, and an absent key reads
// back as systemDefault. A family with a blank name does not survive the trip, since blank text
// also reads as systemDefault.
std::optional<QString> InterfaceFontOption::storedValue() const {
    switch (kind_) {
    case Kind::family:
        return familyName_;
    case Kind::systemDefault:
        return std::nullopt;
    case Kind::systemMonospaced:
        return QString(systemMonospacedMarker);
    }
    Q_UNREACHABLE();
}

QList<QVariantMap> mcpServerEntries() {
    const auto array = defaults()->arrayForKey(Key::mcpServers);
    if (!array) {
        return {};
    }
    QList<QVariantMap> entries;
    for (const QVariant& element : *array) {
        if (element.typeId() != QMetaType::QVariantMap) {
            return {};
        }
        entries.append(element.toMap());
    }
    return entries;
}

std::optional<QString> defaultVendorOption(const QString& vendorID, const QString& key) {
    const auto options = defaults()->dictionaryForKey(Key::defaultVendorOptions);
    return options ? string(options->value(vendorOptionKey(vendorID, key))) : std::nullopt;
}

void setDefaultVendorOption(const QString& vendorID, const QString& key, const QString& value) {
    // The whole map is written back with one entry replaced, so the options of other vendors and
    // keys survive. If the stored value is not a map, the write starts from an empty one.
    QVariantMap options =
        defaults()->dictionaryForKey(Key::defaultVendorOptions).value_or(QVariantMap());
    options.insert(vendorOptionKey(vendorID, key), value);
    store(Key::defaultVendorOptions, options, "setDefaultVendorOption(vendorID:key:value:)",
          __LINE__);
}

QStringList vendorModels(const QString& vendorID) {
    const auto models = typedMap<QStringList>(Key::vendorModels, stringList);
    // An unknown vendor and a vendor stored with an empty list look the same to the caller.
    return models ? models->value(vendorID) : QStringList();
}

void setVendorModels(const QStringList& models, const QString& vendorID) {
    // The existing map is validated before it is extended. If one vendor's entry is malformed, the
    // map counts as absent and only the models given here are written.
    const auto stored =
        typedMap<QStringList>(Key::vendorModels, stringList).value_or(QMap<QString, QStringList>());
    QVariantMap map;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    map.insert(vendorID, models);
    store(Key::vendorModels, map, "setVendorModels(_:for:)", __LINE__);
}

std::optional<QString> sourceSectionEmoji(const QString& sectionID) {
    const auto emoji = typedMap<QString>(Key::sourceSectionEmoji, string);
    // The contains() test tells a missing entry from an empty text, which value() would return in
    // both cases.
    if (!emoji || !emoji->contains(sectionID)) {
        return std::nullopt;
    }
    return emoji->value(sectionID);
}

InterfaceFontOption interfaceFontOption() {
    return InterfaceFontOption::fromStoredValue(defaults()->stringForKey(Key::interfaceFontFamily));
}

void setInterfaceFontOption(const InterfaceFontOption& option) {
    // Equality covers both kind and family name, so choosing the current font again neither writes
    // nor notifies.
    if (option == interfaceFontOption()) {
        return;
    }
    if (const auto stored = option.storedValue()) {
        store(Key::interfaceFontFamily, *stored, "setInterfaceFontOption(_:)", __LINE__);
    } else {
        remove(Key::interfaceFontFamily, "setInterfaceFontOption(_:)", __LINE__);
    }
    postSettingsChanged(settingsChangedUserInfo(ChangedSetting::interfaceFontFamily));
}

double interfaceBaseFontSize() {
    return clampedFontSize(defaults()->doubleForKey(Key::interfaceBaseFontSize),
                           minimumInterfaceFontSize, maximumInterfaceFontSize);
}

void setInterfaceBaseFontSize(double size) {
    const double current = interfaceBaseFontSize();
    const double clamped =
        clampedFontSize(size, minimumInterfaceFontSize, maximumInterfaceFontSize);
    // Both sides are clamped, so at size 24 a request for 30 changes nothing. A stored 40 already
    // reads as 24, so asking for 24 leaves the 40 in place.
    if (clamped == current) {
        return;
    }
    store(Key::interfaceBaseFontSize, clamped, "setInterfaceBaseFontSize(_:)", __LINE__);
    // The scale needs the size read before the write: going from 12 to 18 gives 1.5. The division
    // cannot meet zero, because current is at least the minimum of 10.
    postSettingsChanged(
        settingsChangedUserInfo(ChangedSetting::interfaceBaseFontSize, clamped / current));
}

double noteBaseFontSize() {
    return clampedFontSize(defaults()->doubleForKey(Key::noteBaseFontSize), minimumNoteFontSize,
                           maximumNoteFontSize);
}

void updateRecentItem(const QUrl& from, const QUrl& to) {
    const auto path = defaults()->stringForKey(Key::recentItem);
    if (!path) {
        return;
    }
    // No result means that the recent item is not affected by the move, and nothing is written.
    // For a move of /a to /b, /a/n.md becomes /b/n.md.
    if (const auto rebased = rebasedUrl(QUrl::fromLocalFile(*path), from, to)) {
        store(Key::recentItem, standardizedPath(*rebased), "updateRecentItem(from:to:)", __LINE__);
    }
}

void addRecentlyOpenedItem(const QString& path) {
    const QString standardized = standardizedFilePath(path);
    QStringList items = recentlyOpenedItems();
    // Removing before prepending keeps one copy: reopening C in A, B, C gives C, A, B. Reopening
    // an item in a full list therefore drops nothing, while a new one makes 21 entries and pushes
    // out the oldest.
    items.removeAll(standardized);
    items.prepend(standardized);
    if (items.size() > maximumRecentlyOpenedItems) {
        items.resize(maximumRecentlyOpenedItems);
    }
    store(Key::recentlyOpenedItems, items, "addRecentlyOpenedItem(path:)", __LINE__);
}

void removeRecentlyOpenedItem(const QString& path) {
    QStringList items = recentlyOpenedItems();
    items.removeAll(standardizedFilePath(path));
    store(Key::recentlyOpenedItems, items, "removeRecentlyOpenedItem(path:)", __LINE__);
}

bool hideHub() {
    return defaults()->boolForKey(Key::hideHub).value_or(true);
}

void setHideHub(bool hidden) {
    // An absent flag reads as true, so hiding the Hub when nothing is stored writes nothing and
    // the key stays absent.
    if (hidden == hideHub()) {
        return;
    }
    store(Key::hideHub, hidden, "setHideHub(_:)", __LINE__);
    postSettingsChanged(settingsChangedUserInfo(ChangedSetting::hideHub));
}

bool recentSidebarSectionIsHub() {
    // An absent value is an empty optional, which compares unequal to any string, so no separate
    // test is needed.
    return !hideHub() &&
           defaults()->stringForKey(Key::recentSidebarSection) == QStringLiteral("hub");
}

ChecklistCheckedPlacement checklistCheckedPlacement() {
    const auto raw = defaults()->stringForKey(Key::markdownChecklistCheckedPlacement);
    return raw ? checklistCheckedPlacementFromRawValue(*raw).value_or(
                     ChecklistCheckedPlacement::top)
               : ChecklistCheckedPlacement::top;
}

void setChecklistCheckedPlacement(ChecklistCheckedPlacement placement) {
    store(Key::markdownChecklistCheckedPlacement, rawValue(placement),
          "setChecklistCheckedPlacement(_:)", __LINE__);
}

NoteSearchOptions sidebarSearchOptions() {
    // All options share one encoded value, so a failed decode resets them together and not one by
    // one.
    const auto data = defaults()->dataForKey(Key::sidebarSearchOptions);
    return data ? NoteSearchOptions::decoded(*data).value_or(NoteSearchOptions())
                : NoteSearchOptions();
}

void setSidebarSearchOptions(const NoteSearchOptions& options) {
    store(Key::sidebarSearchOptions, options.encoded(), "setSidebarSearchOptions(_:)", __LINE__);
}

} // namespace quillmar::Settings
