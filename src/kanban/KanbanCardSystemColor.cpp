/*
 * Maps the card colours to their fixed raw names, back again, and to the names people see. Reading
 * a name back searches allCases through rawValue, so the raw names are spelt out in one place
 * only. The displayed names are translated and change with the language, so they do not serve as
 * stored values.
 */
#include "kanban/KanbanCardSystemColor.h"

#include <QCoreApplication>

namespace quillmar::kanbancolor {

// Changing one of these strings would make texts already written with it read as no colour. A new
// colour needs a case here, one in displayName and an entry in allCases; without that entry
// fromRawValue would not find it.
QLatin1StringView rawValue(KanbanCardSystemColor color) {
    switch (color) {
    case KanbanCardSystemColor::systemRed:
        return QLatin1StringView("systemRed");
    case KanbanCardSystemColor::systemOrange:
        return QLatin1StringView("systemOrange");
    case KanbanCardSystemColor::systemYellow:
        return QLatin1StringView("systemYellow");
    case KanbanCardSystemColor::systemGreen:
        return QLatin1StringView("systemGreen");
    case KanbanCardSystemColor::systemMint:
        return QLatin1StringView("systemMint");
    case KanbanCardSystemColor::systemTeal:
        return QLatin1StringView("systemTeal");
    case KanbanCardSystemColor::systemCyan:
        return QLatin1StringView("systemCyan");
    case KanbanCardSystemColor::systemBlue:
        return QLatin1StringView("systemBlue");
    case KanbanCardSystemColor::systemIndigo:
        return QLatin1StringView("systemIndigo");
    case KanbanCardSystemColor::systemPurple:
        return QLatin1StringView("systemPurple");
    case KanbanCardSystemColor::systemPink:
        return QLatin1StringView("systemPink");
    case KanbanCardSystemColor::systemBrown:
        return QLatin1StringView("systemBrown");
    case KanbanCardSystemColor::systemGray:
        return QLatin1StringView("systemGray");
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return {};
}

// Compares the whole text with each raw name in turn: "systemRed" is found, "Red" and "systemred"
// are not. An empty text matches no name either, which is how the empty colour line of a drag
// becomes an absent colour.
std::optional<KanbanCardSystemColor> fromRawValue(QStringView text) {
    for (const KanbanCardSystemColor color : allCases) {
        if (text == rawValue(color)) {
            return color;
        }
    }
    return std::nullopt;
}

// Each literal stands directly in its translate call so that Qt's lupdate can collect it; a text
// put together at run time would be missed. The "//:" lines are notes to translators and must stay
// right before their calls. The lookup happens on each call, so the result follows the translators
// installed at that moment.
QString displayName(KanbanCardSystemColor color) {
    switch (color) {
    case KanbanCardSystemColor::systemRed:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Red");
    case KanbanCardSystemColor::systemOrange:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Orange");
    case KanbanCardSystemColor::systemYellow:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Yellow");
    case KanbanCardSystemColor::systemGreen:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Green");
    case KanbanCardSystemColor::systemMint:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Mint");
    case KanbanCardSystemColor::systemTeal:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Teal");
    case KanbanCardSystemColor::systemCyan:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Cyan");
    case KanbanCardSystemColor::systemBlue:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Blue");
    case KanbanCardSystemColor::systemIndigo:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Indigo");
    case KanbanCardSystemColor::systemPurple:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Purple");
    case KanbanCardSystemColor::systemPink:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Pink");
    case KanbanCardSystemColor::systemBrown:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Brown");
    case KanbanCardSystemColor::systemGray:
        //: Kanban card color menu
        return QCoreApplication::translate("KanbanCardSystemColor", "Gray");
    }
    return {};
}

} // namespace quillmar::kanbancolor
