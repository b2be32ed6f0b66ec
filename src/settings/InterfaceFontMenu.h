#pragma once

#include "storage/Settings.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace quillmar {

// The entries of the interface font menu: the two system fonts, a separator,
// the featured families, a separator only when both family lists have
// entries, then the other families. An entry without an option is a
// separator; an entry's position is its menu index.
class InterfaceFontMenu {
public:
    InterfaceFontMenu(const QStringList& featuredFamilies, const QStringList& remainingFamilies);

    const QList<std::optional<Settings::InterfaceFontOption>>& entries() const { return entries_; }
    // The option at a menu index; none for a separator or an index outside.
    std::optional<Settings::InterfaceFontOption> optionAt(qsizetype index) const;
    // The index showing option (families by exact name); 0, System Default,
    // when none does, such as a family no longer installed.
    qsizetype indexOf(const Settings::InterfaceFontOption& option) const;

private:
    QList<std::optional<Settings::InterfaceFontOption>> entries_;
};

// A typed size: a number in the C or the user's locale; anything else is 0,
// which the size setter clamps to the smallest size.
double fontSizeFromText(const QString& text);

} // namespace quillmar
