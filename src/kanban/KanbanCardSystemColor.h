#pragma once

#include <QLatin1StringView>
#include <QString>
#include <array>
#include <optional>

namespace quillmar {

// The 13 colours a card can carry. The raw value (the case's name) is what
// card documents store under "colorName" and what the colour menu and card
// drags carry; the declaration order is the colour menu's order.
enum class KanbanCardSystemColor {
    systemRed,
    systemOrange,
    systemYellow,
    systemGreen,
    systemMint,
    systemTeal,
    systemCyan,
    systemBlue,
    systemIndigo,
    systemPurple,
    systemPink,
    systemBrown,
    systemGray,
};

namespace kanbancolor {

inline constexpr std::array<KanbanCardSystemColor, 13> allCases{
    KanbanCardSystemColor::systemRed,    KanbanCardSystemColor::systemOrange,
    KanbanCardSystemColor::systemYellow, KanbanCardSystemColor::systemGreen,
    KanbanCardSystemColor::systemMint,   KanbanCardSystemColor::systemTeal,
    KanbanCardSystemColor::systemCyan,   KanbanCardSystemColor::systemBlue,
    KanbanCardSystemColor::systemIndigo, KanbanCardSystemColor::systemPurple,
    KanbanCardSystemColor::systemPink,   KanbanCardSystemColor::systemBrown,
    KanbanCardSystemColor::systemGray,
};

QLatin1StringView rawValue(KanbanCardSystemColor color);
// Exactly the 13 raw values, case-sensitive; none for any other text.
std::optional<KanbanCardSystemColor> fromRawValue(QStringView rawValue);
// The localized name shown in the card's colour menu.
QString displayName(KanbanCardSystemColor color);

} // namespace kanbancolor

} // namespace quillmar
