#pragma once

#include <QString>

namespace quillmar {

// An edit that could not be written to its file (a save failed, the file's
// drive is away, the application ends): the file it belongs in, its text and
// why the write failed, for whoever keeps it aside where the next start finds
// it. A secret item's edit is never kept as one in the clear: it is sealed
// (UnsavedSecretText).
struct UnwrittenEdit {
    QString path;
    QString text;
    QString failure;
};

} // namespace quillmar
