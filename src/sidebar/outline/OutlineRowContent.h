#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace quillmar {

class FileModel;
class FolderModel;
class SectionModel;

// What one outline row shows: its title, icon, tint, font and text colour.
// Fonts are interface fonts at the design size 13, so they follow the user's
// interface base font size.
struct OutlineRowContent {
    enum class Icon { source, folder, pin, board, note, chat, file, emoji };

    QString title;
    Icon icon = Icon::file;
    // The emoji drawn as the icon when icon is emoji.
    QString emoji;
    // Template icons are drawn in this colour; none keeps the image's own.
    std::optional<QColor> tint;
    QFont font;
    // Section headers use the theme's secondary text colour.
    bool secondaryText = false;

    // A section: its name in bold; the red pin for "pinned_items", else the
    // section's emoji, else the blue source icon.
    static OutlineRowContent forSection(const SectionModel& section);
    // A folder: its name without a leading emoji; a kanban package the purple
    // board icon, a folder named with a leading emoji that emoji untinted,
    // any other (a root too) the orange folder icon.
    static OutlineRowContent forFolder(const FolderModel& folder);
    // A file: its display name and the icon and colour of its extension.
    static OutlineRowContent forFile(const FileModel& file);
};

} // namespace quillmar
