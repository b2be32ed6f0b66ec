#pragma once

#include <QString>

namespace quillmar {

// An edit that could not be written at a termination, where nobody may be
// there to be asked what to do with it: the file it belongs in, its text and
// why the write failed, for whoever keeps it where the next start finds it.
// A secret item's edit never travels as one: its text would be in the clear.
struct UnwrittenEdit {
    QString path;
    QString text;
    QString failure;
};

} // namespace quillmar
