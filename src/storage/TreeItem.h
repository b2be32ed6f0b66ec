#pragma once

#include <memory>
#include <variant>

namespace quillmar {

class FileModel;
class FolderModel;

// One item of the note tree: a folder or a file, shared. The outline keeps
// and compares the very objects the tree holds, and a rename changes an
// object in place, so items are never copied.
using TreeItem = std::variant<std::shared_ptr<FolderModel>, std::shared_ptr<FileModel>>;

// The object an item shares, which tells items apart.
inline const void* treeItemObject(const TreeItem& item) {
    return std::visit([](const auto& pointer) -> const void* { return pointer.get(); }, item);
}

} // namespace quillmar
