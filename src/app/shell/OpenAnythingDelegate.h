#pragma once

#include <memory>

namespace quillmar {

class FileModel;

// Who opens the file the user chose in the quick-open panel.
class OpenAnythingDelegate {
public:
    virtual ~OpenAnythingDelegate() = default;
    virtual void openAnythingDidChoose(const std::shared_ptr<FileModel>& file) = 0;
};

} // namespace quillmar
