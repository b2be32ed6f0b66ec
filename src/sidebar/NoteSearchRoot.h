#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace quillmar {

// One place to search: a folder, walked recursively, or a single file.
struct NoteSearchRoot {
    using Work = std::function<void()>;
    // Receives all the work of the search for this root and must run it once
    // before it returns (for example inside a grant of access to the folder).
    using Access = std::function<void(const Work&)>;

    // Results carry it and sort by the position of their root.
    QString id;
    QUrl url;
    Access access = [](const Work& work) { work(); };
};

} // namespace quillmar
