/*
 * Builds the interface's fonts from the user's font option and applies them to widget trees. Each
 * builder first tries the chosen family through optionFamilyFont() and falls back to a system font
 * when the option names no family or the family is not installed. Weights pass through a coarser
 * integer scale: fontManagerWeight() maps a Qt weight onto it and weightFromManagerWeight() maps
 * it back. The last functions supply the font menu with family lists and option titles.
 */
#include "theme/InterfaceFonts.h"

#include "storage/StringHelper.h"
#include "theme/InterfaceFontTextView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

namespace quillmar {
namespace {

// The families featured first in the font menu.
constexpr const char* featuredFamilies[] = {
    "Menlo",   "Monaco",     "Comic Sans MS", "Avenir Next",     "Avenir",
    "Charter", "Georgia",    "Palatino",      "Times New Roman", "Trebuchet MS",
    "Verdana", "Noteworthy", "Marker Felt",
};

// Thresholds on the integer scale of fontManagerWeight(), not Qt weights.
constexpr int managerWeightBold = 9;
constexpr int managerWeightSemibold = 8;

// Undoes fontManagerWeight() for each value that function returns, so Medium goes to 6 and back to
// Medium. Values it does not return join a neighbour: 7 counts as Medium, 10 as Bold, 13 as
// ExtraBold.
QFont::Weight weightFromManagerWeight(int managerWeight) {
    if (managerWeight <= 2) {
        return QFont::Thin;
    }
    if (managerWeight == 3) {
        return QFont::ExtraLight;
    }
    if (managerWeight == 4) {
        return QFont::Light;
    }
    if (managerWeight == 5) {
        return QFont::Normal;
    }
    if (managerWeight <= 7) {
        return QFont::Medium;
    }
    if (managerWeight == 8) {
        return QFont::DemiBold;
    }
    if (managerWeight <= 11) {
        return QFont::Bold;
    }
    if (managerWeight <= 13) {
        return QFont::ExtraBold;
    }
    return QFont::Black;
}

bool hasBoldTrait(const QFont& font) {
    return font.weight() >= QFont::Bold;
}

// Bold trait or bold manager weight: bold; manager weight 8: demibold; else normal.
QFont::Weight snappedWeight(const QFont& font) {
    // System fonts get just three weights here: Medium (6) becomes Normal, DemiBold (8) stays, and
    // ExtraBold (12) drops to Bold.
    const int managerWeight = fontManagerWeight(font.weight());
    if (hasBoldTrait(font) || managerWeight >= managerWeightBold) {
        return QFont::Bold;
    }
    return managerWeight == managerWeightSemibold ? QFont::DemiBold : QFont::Normal;
}

// A font of an installed family, as the font manager makes one; none when the
// family is not installed.
std::optional<QFont> familyFont(const QString& family, bool bold, bool italic, int managerWeight,
                                double pointSize) {
    // Checked first because QFont accepts an unknown family name and quietly substitutes another
    // font, which would keep callers from reaching their own fallback.
    if (!QFontDatabase::hasFamily(family)) {
        return std::nullopt;
    }
    QFont font(family);
    font.setPointSizeF(pointSize);
    QFont::Weight weight = weightFromManagerWeight(managerWeight);
    if (bold) {
        // Bold is a lower limit, not a fixed value: Normal is raised to Bold, while Black stays
        // Black.
        weight = std::max(weight, QFont::Bold);
    }
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont systemFont(bool monospaced, double pointSize, QFont::Weight weight, bool italic) {
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont
                                                      : QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

bool isMonospacedOption(const Settings::InterfaceFontOption& option) {
    return option.kind() == Settings::InterfaceFontOption::Kind::systemMonospaced;
}

std::optional<QFont> optionFamilyFont(const Settings::InterfaceFontOption& option, bool bold,
                                      bool italic, int managerWeight, double pointSize) {
    if (option.kind() != Settings::InterfaceFontOption::Kind::family) {
        // Both system options end here, which sends the caller on to systemFont().
        return std::nullopt;
    }
    return familyFont(option.familyName(), bold, italic, managerWeight, pointSize);
}

QStringList sortedFamilies() {
    QStringList families = QFontDatabase::families();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares by the locale's collation without regard to case, so a lower-case family name is
    // not sorted behind all the capitalised ones.
    std::ranges::sort(
        families, [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return families;
}

// Labels, buttons, fields, menus and text views: the widgets that show text
// in a font of their own.
bool showsText(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

} // namespace

int fontManagerWeight(int weight) {
    switch (weight) {
    case QFont::Thin:
        return 2;
    case QFont::ExtraLight:
        return 3;
    case QFont::Light:
        return 4;
    case QFont::Medium:
        return 6;
    case QFont::DemiBold:
        return 8;
    case QFont::Bold:
        return 9;
    case QFont::ExtraBold:
        return 12;
    case QFont::Black:
        return 14;
    default:
        // Takes Normal and also weights between the named ones, such as 450.
        return 5;
    }
}

QFont interfaceFont(const Settings::InterfaceFontOption& option, double size,
                    QFont::Weight weight) {
    // A size equal to defaultFontSize comes out as interfaceBaseFontSize(); other sizes keep their
    // proportion to it.
    const double pointSize = size * Settings::interfaceBaseFontSize() / Settings::defaultFontSize;
    const int managerWeight = fontManagerWeight(weight);
    if (auto font =
            optionFamilyFont(option, weight == QFont::Bold, false, managerWeight, pointSize)) {
        return *font;
    }
    // The fallback rounds the weight to Normal, DemiBold or Bold, whereas the family font above
    // receives the unrounded manager weight.
    QFont::Weight snapped = QFont::Normal;
    if (managerWeight >= managerWeightBold) {
        snapped = QFont::Bold;
    } else if (managerWeight == managerWeightSemibold) {
        snapped = QFont::DemiBold;
    }
    return systemFont(isMonospacedOption(option), pointSize, snapped, false);
}

QFont interfaceFont(const QFont& matching, double scale) {
    const Settings::InterfaceFontOption option = Settings::interfaceFontOption();
    // Only the size is scaled, so 10 points at scale 1.2 become 12; weight and italics are carried
    // over from the given font.
    const double pointSize = matching.pointSizeF() * scale;
    if (auto font = optionFamilyFont(option, hasBoldTrait(matching), matching.italic(),
                                     fontManagerWeight(matching.weight()), pointSize)) {
        return *font;
    }
    return systemFont(isMonospacedOption(option), pointSize, snappedWeight(matching),
                      matching.italic());
}

QFont boldInterfaceFont(const QFont& font) {
    const double pointSize = font.pointSizeF();
    if (StringHelper::isMonospaced(font)) {
        // Monospaced text, such as code, keeps a fixed-width font whatever interface font is
        // chosen; this branch gives an upright font even for italic input.
        return systemFont(true, pointSize, QFont::Bold, false);
    }
    const Settings::InterfaceFontOption option = Settings::interfaceFontOption();
    if (auto bold = optionFamilyFont(option, true, font.italic(),
                                     std::max(fontManagerWeight(font.weight()), managerWeightBold),
                                     pointSize)) {
        return *bold;
    }
    return systemFont(isMonospacedOption(option), pointSize, QFont::Bold, font.italic());
}

QFont italicInterfaceFont(const QFont& font) {
    if (StringHelper::isMonospaced(font)) {
        // Monospaced text is not slanted; the font comes back unchanged.
        return font;
    }
    const Settings::InterfaceFontOption option = Settings::interfaceFontOption();
    if (auto italic = optionFamilyFont(option, hasBoldTrait(font), true,
                                       fontManagerWeight(font.weight()), font.pointSizeF())) {
        return *italic;
    }
    return systemFont(isMonospacedOption(option), font.pointSizeF(), snappedWeight(font), true);
}

void applyInterfaceFont(QWidget* root, double scale) {
    // Fonts are computed for the whole tree before any is set. setFont() passes a font on to
    // children that inherit it, so setting them during the walk could scale a child twice: 10
    // points at 1.2 would become 12 and then 14.4. For the same reason a second call scales the
    // sizes left by the first.
    std::vector<std::pair<QWidget*, QFont>> changes;
    std::vector<InterfaceFontTextView*> textViews;
    std::vector<QWidget*> stack{root};
    while (!stack.empty()) {
        QWidget* widget = stack.back();
        stack.pop_back();
        // Tested before showsText(), because a view of this kind may also be a QTextEdit and must
        // restyle itself rather than be given a font.
        if (auto* textView = dynamic_cast<InterfaceFontTextView*>(widget)) {
            textViews.push_back(textView);
        } else if (showsText(widget)) {
            changes.emplace_back(widget, interfaceFont(widget->font(), scale));
        }
        const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Pushed in reverse, so that the stack yields the children in their own order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    for (auto& [widget, font] : changes) {
        widget->setFont(font);
    }
    for (InterfaceFontTextView* textView : textViews) {
        textView->applyInterfaceFont(scale);
    }
}

QStringList featuredFontFamilies() {
    const QStringList available = sortedFamilies();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList featured;
    for (const char* name : featuredFamilies) {
        const QString wanted = QString::fromLatin1(name);
        const auto found = std::ranges::find_if(available, [&](const QString& family) {
            // Matches without regard to case but returns the installed spelling. The result
            // follows the order of the featured list, not the alphabet, and leaves out families
            // that are not installed.
            return collator.compare(family, wanted) == 0;
        });
        if (found != available.end()) {
            featured << *found;
        }
    }
    return featured;
}

QStringList otherFontFamilies() {
    QStringList featured = featuredFontFamilies();
    for (QString& family : featured) {
        // QStringList::contains() is case-sensitive by default, so both sides are lower-cased; the
        // names returned keep their spelling.
        family = family.toLower();
    }
    QStringList others;
    for (const QString& family : sortedFamilies()) {
        if (!featured.contains(family.toLower())) {
            others << family;
        }
    }
    return others;
}

QString interfaceFontOptionTitle(const Settings::InterfaceFontOption& option) {
    switch (option.kind()) {
    case Settings::InterfaceFontOption::Kind::family:
        return option.familyName();
    case Settings::InterfaceFontOption::Kind::systemDefault:
        //: Settings > Interface font
        return QCoreApplication::translate("InterfaceFont", "System Default");
    case Settings::InterfaceFontOption::Kind::systemMonospaced:
        //: Settings > Interface font
        return QCoreApplication::translate("InterfaceFont", "System Monospaced");
    }
    // Each kind returns above, so a new kind needs its own case before it can reach this function.
    Q_UNREACHABLE();
}

} // namespace quillmar
