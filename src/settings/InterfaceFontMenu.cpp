/*
 * Builds one flat list that holds options and separators alike, so list positions serve as menu
 * indexes in both lookup directions, and parses typed font sizes.
 */
#include "settings/InterfaceFontMenu.h"

#include <QLocale>

namespace quillmar {

InterfaceFontMenu::InterfaceFontMenu(const QStringList& featuredFamilies,
                                     const QStringList& remainingFamilies) {
    using Option = Settings::InterfaceFontOption;
    // With two featured families and one other, the featured ones sit at 3 and 4, a separator at 5
    // and the other at 6.
    entries_ = {Option::systemDefault(), Option::systemMonospaced(), std::nullopt};
    for (const QString& family : featuredFamilies) {
        entries_.append(Option::family(family));
    }
    if (!featuredFamilies.isEmpty() && !remainingFamilies.isEmpty()) {
        entries_.append(std::nullopt);
    }
    for (const QString& family : remainingFamilies) {
        entries_.append(Option::family(family));
    }
}

std::optional<Settings::InterfaceFontOption> InterfaceFontMenu::optionAt(qsizetype index) const {
    return index >= 0 && index < entries_.size() ? entries_[index] : std::nullopt;
}

qsizetype InterfaceFontMenu::indexOf(const Settings::InterfaceFontOption& option) const {
    const qsizetype index = entries_.indexOf(option);
    return index < 0 ? 0 : index;
}

double fontSizeFromText(const QString& text) {
    bool ok = false;
    // The C locale goes first: "12.5" is read here, while "12,5" fails and is left to the user's
    // locale.
    double size = text.trimmed().toDouble(&ok);
    if (!ok) {
        size = QLocale().toDouble(text.trimmed(), &ok);
    }
    return ok ? size : 0;
}

} // namespace quillmar
