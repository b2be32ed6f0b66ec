/*
 * Maps a section, folder or file model to the plain values one outline row is drawn from. The
 * factories set title and font and then pick icon and tint by a fixed precedence. The result is a
 * snapshot: the interface font and the appearance are read during the call, so content has to be
 * built again after they change.
 */
#include "sidebar/outline/OutlineRowContent.h"

#include "sidebar/outline/OutlineItemKind.h"
#include "storage/EmojiNames.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/NormalizedEmoji.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QFileInfo>

namespace quillmar {

namespace {

// The desktop's standard accent hues that tint the row icons.
const QColor systemRed{255, 59, 48};
const QColor systemBlue{0, 122, 255};
const QColor systemOrange{255, 149, 0};
const QColor systemPurple{175, 82, 222};
const QColor systemGreen{52, 199, 89};
const QColor systemIndigo{88, 86, 214};

constexpr double rowFontSize = 13;

QFont rowFont(QFont::Weight weight) {
    return interfaceFont(Settings::interfaceFontOption(), rowFontSize, weight);
}

} // namespace

OutlineRowContent OutlineRowContent::forSection(const SectionModel& section) {
    OutlineRowContent content;
    content.title = section.name();
    content.font = rowFont(QFont::Bold);
    content.secondaryText = true;
    // Recognised by its id, as the name is translated; this test comes before the emoji, so the
    // pin wins over one.
    if (section.id() == QLatin1String("pinned_items")) {
        content.icon = Icon::pin;
        content.tint = systemRed;
    } else if (const auto emoji = normalizedEmoji(section.emoji())) {
        content.icon = Icon::emoji;
        content.emoji = *emoji;
    } else {
        content.icon = Icon::source;
        content.tint = systemBlue;
    }
    return content;
}

OutlineRowContent OutlineRowContent::forFolder(const FolderModel& folder) {
    OutlineRowContent content;
    content.title = folder.nameWithoutEmoji();
    content.font = rowFont(QFont::Normal);
    content.icon = Icon::folder;
    content.tint = systemOrange;
    // A root keeps the folder icon even if its name starts with an emoji or ends in "kanban".
    if (folder.isRoot()) {
        return content;
    }
    if (isKanbanPackage(folder)) {
        content.icon = Icon::board;
        content.tint = systemPurple;
    } else if (const auto emoji = leadingEmoji(folder.displayName())) {
        content.icon = Icon::emoji;
        content.emoji = *emoji;
        // Takes back the orange set above, since an emoji is shown in its own colours.
        content.tint.reset();
    }
    return content;
}

OutlineRowContent OutlineRowContent::forFile(const FileModel& file) {
    OutlineRowContent content;
    content.title = file.displayName();
    content.font = rowFont(QFont::Normal);
    // suffix() is the part after the last dot, so "Plan.v2.MD" gives "md" here. A name without a
    // dot gives an empty string and ends at the plain file icon.
    const QString extension = QFileInfo(file.url().path()).suffix().toLower();
    if (extension == QLatin1String("md")) {
        content.icon = Icon::note;
        content.tint = systemGreen;
    } else if (extension == QLatin1String("llm")) {
        content.icon = Icon::chat;
        content.tint = systemIndigo;
    } else if (extension == QLatin1String("board") || extension == QLatin1String("kanban")) {
        content.icon = Icon::board;
        content.tint = systemPurple;
    } else {
        content.icon = Icon::file;
        content.tint = SystemColors::of(isDarkThemeActive() ? Appearance::dark : Appearance::light)
                           .secondaryLabel;
    }
    return content;
}

} // namespace quillmar
