/*
 * Takes names apart at the last dot; both extension functions use extensionDot(), so they agree on
 * where a name splits.
 */
#include "storage/PathComponents.h"

#include "storage/ItemNames.h"

namespace quillmar {

namespace {

// Index of the dot that starts the extension, or -1.
qsizetype extensionDot(QStringView name) {
    // A leading dot does not count: ".profile" has no extension, while "a.tar.gz" gives "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

} // namespace

QString lastPathComponent(const QUrl& url) {
    const QString path = standardizedPath(url);
    // Without a slash, lastIndexOf() gives -1 and the whole path is returned.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString pathExtension(QStringView name) {
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.sliced(dot + 1).toString();
}

QString deletingPathExtension(QStringView name) {
    const qsizetype dot = extensionDot(name);
    return (dot < 0 ? name : name.first(dot)).toString();
}

} // namespace quillmar
