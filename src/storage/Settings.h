#pragma once

#include "storage/NoteSearchOptions.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The typed gateway to the application's preferences in the standard user
// defaults (UserDefaults::standard()). Each preference has one key, one stored
// form, one default and, for numbers, one clamp, applied on every read, so no
// caller sees a stored value out of range or of the wrong type: a value of
// another type counts as absent, and array and map conversions are
// all-or-nothing. Nothing is cached; every write goes straight to the user
// defaults. The interface font, the interface font size and the Hub flag post
// "SettingsChanged" on the caller's thread when they change; the other setters
// write silently. Usable from any thread; read-modify-write operations are not
// atomic, so two concurrent writers of one key may lose an update.
namespace quillmar::Settings {

// Every user-defaults key of the application (the theme keys belong to the
// theme service).
namespace Key {
inline constexpr QLatin1StringView mcpServers{"mcp_servers"};
inline constexpr QLatin1StringView aiVendors{"ai_vendors"};
inline constexpr QLatin1StringView defaultVendorOptions{"default_vendor_options"};
inline constexpr QLatin1StringView vendorModels{"vendor_models"};
inline constexpr QLatin1StringView defaultVendor{"default_vendor"};
inline constexpr QLatin1StringView sourceSections{"source_sections"};
inline constexpr QLatin1StringView sourceSectionOrder{"source_section_order"};
inline constexpr QLatin1StringView sourceSectionEmoji{"source_section_emoji"};
inline constexpr QLatin1StringView interfaceFontFamily{"interface_font_family"};
inline constexpr QLatin1StringView interfaceBaseFontSize{"interface_base_font_size"};
inline constexpr QLatin1StringView noteBaseFontSize{"note_base_font_size"};
inline constexpr QLatin1StringView recentItem{"recent_item"};
inline constexpr QLatin1StringView recentlyOpenedItems{"recently_opened_items"};
inline constexpr QLatin1StringView hideHub{"hide_hub"};
inline constexpr QLatin1StringView recentSidebarSection{"recent_sidebar_section"};
inline constexpr QLatin1StringView markdownChecklistCheckedPlacement{
    "markdown_checklist_checked_placement"};
inline constexpr QLatin1StringView sidebarSearchOptions{"sidebar_search_options"};
inline constexpr QLatin1StringView keptUnsavedText{"kept_unsaved_text"};
inline constexpr QLatin1StringView keptConflictCopies{"kept_conflict_copies"};
} // namespace Key

// The setting names carried under "key" by "SettingsChanged".
namespace ChangedSetting {
inline constexpr QLatin1StringView interfaceFontFamily{"interfaceFontFamily"};
inline constexpr QLatin1StringView interfaceBaseFontSize{"interfaceBaseFontSize"};
inline constexpr QLatin1StringView hideHub{"hideHub"};
} // namespace ChangedSetting

inline constexpr double defaultFontSize = 13;
inline constexpr double minimumInterfaceFontSize = 10;
inline constexpr double maximumInterfaceFontSize = 24;
inline constexpr double minimumNoteFontSize = 9;
inline constexpr double maximumNoteFontSize = 34;
inline constexpr qsizetype maximumRecentlyOpenedItems = 20;

// Where checked checklist items go when a list is sorted.
enum class ChecklistCheckedPlacement { top, bottom, doNotMove };
// "top", "bottom", "doNotMove".
QString rawValue(ChecklistCheckedPlacement placement);
// None for any other string.
std::optional<ChecklistCheckedPlacement> checklistCheckedPlacementFromRawValue(const QString& raw);

// The interface font: a family, the system font or the system monospaced font.
class InterfaceFontOption {
public:
    enum class Kind { family, systemDefault, systemMonospaced };

    // The stored form of systemMonospaced.
    static constexpr QLatin1StringView systemMonospacedMarker{"__quillmar_system_monospaced__"};

    static InterfaceFontOption family(const QString& name) { return {Kind::family, name}; }
    static InterfaceFontOption systemDefault() { return {Kind::systemDefault, {}}; }
    static InterfaceFontOption systemMonospaced() { return {Kind::systemMonospaced, {}}; }
    // From the stored value of "interface_font_family": none or a blank text
    // (white space and line breaks only) is systemDefault, the marker is
    // systemMonospaced, anything else the family named exactly so, untrimmed.
    static InterfaceFontOption fromStoredValue(const std::optional<QString>& stored);

    Kind kind() const { return kind_; }
    // The family's name; empty for the system fonts.
    const QString& familyName() const { return familyName_; }
    // None for systemDefault (the key is removed), else the text to store.
    std::optional<QString> storedValue() const;

    friend bool operator==(const InterfaceFontOption&, const InterfaceFontOption&) = default;

private:
    InterfaceFontOption(Kind kind, QString familyName)
        : kind_(kind)
        , familyName_(std::move(familyName)) {}

    Kind kind_;
    QString familyName_;
};

// "mcp_servers": one string-keyed map per configured MCP server, in stored
// order, each to be read as a server by the agents library. One element that
// is not a map gives no entries at all.
QList<QVariantMap> mcpServerEntries();

// Vendor options live in "default_vendor_options" under vendorID + "_" + key,
// with a string value; a missing or non-string entry is none.
std::optional<QString> defaultVendorOption(const QString& vendorID, const QString& key);
void setDefaultVendorOption(const QString& vendorID, const QString& key, const QString& value);

// The model identifiers stored for a vendor in "vendor_models"; empty when
// none are stored.
QStringList vendorModels(const QString& vendorID);
void setVendorModels(const QStringList& models, const QString& vendorID);

// The emoji the user gave a source section, if any.
std::optional<QString> sourceSectionEmoji(const QString& sectionID);

InterfaceFontOption interfaceFontOption();
// Stores the option; when it differs from the current one, posts
// "SettingsChanged" with {"key": "interfaceFontFamily"}.
void setInterfaceFontOption(const InterfaceFontOption& option);

// Default 13, clamped to 10...24; a stored value that is not a finite number
// reads as 13.
double interfaceBaseFontSize();
// Stores the clamped size (a non-finite size is 13) as a double; when it
// differs from the current size, posts "SettingsChanged" with
// {"key": "interfaceBaseFontSize", "fontSizeScale": new / old}.
void setInterfaceBaseFontSize(double size);
// Default 13, clamped to 9...34. Written directly by the text zooms.
double noteBaseFontSize();

// Follows "recent_item" through a move or rename of the item at from to to:
// the path of the item itself or below it is rebased; any other is kept.
void updateRecentItem(const QUrl& from, const QUrl& to);
// Moves the standardized path to the front of "recently_opened_items",
// without duplicates, keeping at most 20 entries.
void addRecentlyOpenedItem(const QString& path);
// Removes every copy of the standardized path from "recently_opened_items".
void removeRecentlyOpenedItem(const QString& path);

// Absent or not a boolean: true (the Hub is hidden unless turned on).
bool hideHub();
// Stores the flag; when it changed, posts "SettingsChanged" with
// {"key": "hideHub"}.
void setHideHub(bool hidden);
// Whether to reopen the Hub section: never while the Hub is hidden, otherwise
// when "recent_sidebar_section" is "hub".
bool recentSidebarSectionIsHub();

// Absent or any other string: top.
ChecklistCheckedPlacement checklistCheckedPlacement();
void setChecklistCheckedPlacement(ChecklistCheckedPlacement placement);

// Absent or not decodable: all three switches off.
NoteSearchOptions sidebarSearchOptions();
void setSidebarSearchOptions(const NoteSearchOptions& options);

} // namespace quillmar::Settings
