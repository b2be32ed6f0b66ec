#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace quillmar {

// The parts of an item's name as the note library reads them. The extension
// is what follows the last "." of the last path component, unless that dot
// starts the name: ".hidden" has none, "x." has an empty one.

// The last component of the URL's standardized path; empty for "/".
QString lastPathComponent(const QUrl& url);
// The extension of a name, as written (letter case kept).
QString pathExtension(QStringView name);
// The name without its extension and the dot before it.
QString deletingPathExtension(QStringView name);

} // namespace quillmar
