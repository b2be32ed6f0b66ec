#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <variant>

namespace quillmar {

// Names an outline row by what it shows, since the model objects behind the
// rows are rebuilt on every load: the section it lies in, the standardized
// path of its item, whether that item is a folder (a kanban package too) and,
// for a search match row only, the match key ("location:length", or "#" and
// the row's index for a match without a range).
struct SelectionIdentifier {
    QString sectionID;
    QString path;
    bool isFolder = false;
    std::optional<QString> matchKey;

    friend bool operator==(const SelectionIdentifier&, const SelectionIdentifier&) = default;
};

// Feeds the section id, the path, the folder flag, then 0 for no match key or
// 1 followed by the key.
size_t qHash(const SelectionIdentifier& identifier, size_t seed = 0) noexcept;

// The first visible row of a scroll position: a section header by its id, or
// any other row by its identifier.
using ScrollAnchor = std::variant<QString, SelectionIdentifier>;

// Where the outline was scrolled: the viewport's origin, the first visible
// row and how far the visible top lay below that row's top.
struct ScrollPosition {
    int originX = 0;
    int originY = 0;
    std::optional<ScrollAnchor> anchor;
    int offsetWithinRow = 0;
};

// A path remapped through a move of the item at fromPath to toPath: the moved
// item itself or anything below it ("/" after the old path) follows; any
// other path stays. All three are standardized paths.
QString remappedPath(const QString& path, const QString& fromPath, const QString& toPath);

// The identifier with its path remapped through the move; section, folder
// flag and match key stay.
SelectionIdentifier remapped(const SelectionIdentifier& identifier, const QString& fromPath,
                             const QString& toPath);

} // namespace quillmar
