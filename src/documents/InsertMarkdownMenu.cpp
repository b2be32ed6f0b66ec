/*
 * Builds the menu entries for inserting markdown from one ordered array, which gives both the span
 * handed out and the order of the actions. Icon and title come from a switch over the item, so a
 * new item needs an array entry and a case in each switch.
 */
#include "documents/InsertMarkdownMenu.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

namespace quillmar {

namespace {

constexpr MarkdownInsertItem allItems[] = {
    MarkdownInsertItem::link,   MarkdownInsertItem::checkbox,  MarkdownInsertItem::media,
    MarkdownInsertItem::header, MarkdownInsertItem::codeBlock, MarkdownInsertItem::inlineCode,
    MarkdownInsertItem::table,
};

// Freedesktop icon names standing in for the platform's symbols.
QString iconName(MarkdownInsertItem item) {
    // With no default label, compilers can warn about an item without a case; the return after the
    // switch serves values outside the enumeration.
    switch (item) {
    case MarkdownInsertItem::link:
        return QStringLiteral("insert-link");
    case MarkdownInsertItem::checkbox:
        return QStringLiteral("checkbox");
    case MarkdownInsertItem::media:
        return QStringLiteral("insert-image");
    case MarkdownInsertItem::header:
        return QStringLiteral("format-text-heading");
    case MarkdownInsertItem::codeBlock:
        return QStringLiteral("format-text-code");
    // Shares its icon with the code block; only the titles tell the two apart.
    case MarkdownInsertItem::inlineCode:
        return QStringLiteral("format-text-code");
    case MarkdownInsertItem::table:
        return QStringLiteral("insert-table");
    }
    return {};
}

} // namespace

// The span views a constant array of static lifetime, so callers may keep it.
std::span<const MarkdownInsertItem> insertMarkdownItems() {
    return allItems;
}

QString insertMarkdownMenuTitle(MarkdownInsertItem item) {
    switch (item) {
    case MarkdownInsertItem::link:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Link");
    case MarkdownInsertItem::checkbox:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Checkbox");
    case MarkdownInsertItem::media:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Media, File...");
    case MarkdownInsertItem::header:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Header");
    case MarkdownInsertItem::codeBlock:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add Code&block");
    case MarkdownInsertItem::inlineCode:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Inline Code");
    case MarkdownInsertItem::table:
        //: Insert menu
        return QCoreApplication::translate("InsertMarkdownMenu", "Add &Table");
    }
    return {};
}

void addInsertMarkdownItems(QMenu& menu, const std::function<void(MarkdownInsertItem)>& choose) {
    for (const MarkdownInsertItem item : allItems) {
        // The lambda copies choose, since the action can be triggered long after the caller's
        // function object is gone.
        QAction* action =
            menu.addAction(QIcon::fromTheme(iconName(item)), insertMarkdownMenuTitle(item),
                           [choose, item] { choose(item); });
        // Lets code that holds the action find its item as an int, without comparing translated
        // titles.
        action->setData(QVariant::fromValue(int(item)));
    }
}

} // namespace quillmar
