#include "storage/ItemNames.h"

#include "platform/core/TextBoundaries.h"
#include "storage/StringHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

namespace quillmar {

namespace {

// Trims, blanks out "/", line breaks and C0 controls one unit each (so CRLF
// gives two blanks), and trims again. No fallback yet.
QString cleaned(const QString& name) {
    QString text = name.trimmed();
    for (QChar& character : text) {
        const char16_t unit = character.unicode();
        if (unit == u'/' || unit < 0x20 || StringHelper::isLineBreak(unit)) {
            character = u' ';
        }
    }
    return text.trimmed();
}

QString orFallback(const QString& name, const QString& fallback) {
    if (name.isEmpty() || name == u"." || name == u"..") {
        return fallback;
    }
    return name;
}

// The longest prefix of whole user-perceived characters within byteLimit UTF-8
// bytes, trimmed at its end again since the cut may stop after a blank.
QString truncatedToBytes(const QString& name, qsizetype byteLimit) {
    if (name.toUtf8().size() <= byteLimit) {
        return name;
    }
    const std::vector<qsizetype> boundaries = graphemeClusterBoundaries(name);
    qsizetype bytes = 0;
    qsizetype end = 0;
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const QStringView cluster = QStringView(name).sliced(
            boundaries[index - 1], boundaries[index] - boundaries[index - 1]);
        bytes += cluster.toUtf8().size();
        if (bytes > byteLimit) {
            break;
        }
        end = boundaries[index];
    }
    return name.first(end).trimmed();
}

// Whether name ends with "." and the extension in any case, compared by whole
// user-perceived characters so a combining mark after the extension is no match.
std::optional<qsizetype> extensionSuffixStart(const QString& name, const QString& extension) {
    const QString suffix = u'.' + extension;
    if (!name.endsWith(suffix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const qsizetype start = name.size() - suffix.size();
    const std::vector<qsizetype> boundaries = graphemeClusterBoundaries(name);
    if (!std::binary_search(boundaries.begin(), boundaries.end(), start)) {
        return std::nullopt;
    }
    return start;
}

} // namespace

QString sanitizedItemName(const QString& name, const QString& fallback) {
    return orFallback(truncatedToBytes(cleaned(name), MaximumItemNameBytes), fallback);
}

QString sanitizedItemName(const QString& name, const QString& pathExtension,
                          const QString& fallback) {
    const QString extension = pathExtension.trimmed();
    QString base = orFallback(cleaned(name), fallback);
    if (extension.isEmpty()) {
        return orFallback(truncatedToBytes(base, MaximumItemNameBytes), fallback);
    }
    if (const auto start = extensionSuffixStart(base, extension)) {
        base = orFallback(cleaned(base.first(*start)), fallback);
    }
    const qsizetype reserved = extension.toUtf8().size() + 1;
    return orFallback(truncatedToBytes(base, MaximumItemNameBytes - reserved), fallback);
}

std::optional<QString> itemNameRefusal(const QString& cleanedName) {
    if (!cleanedName.startsWith(u'.')) {
        return std::nullopt;
    }
    //: Message when a typed or derived name starts with a dot; %1 is the name
    return QCoreApplication::translate("ItemNames",
                                       "The name “%1” starts with “.”, which would hide the item. "
                                       "Choose a name that does not start with a dot.")
        .arg(cleanedName);
}

QString standardizedPath(const QUrl& url) {
    QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    // The parent of the root is the root; cleanPath keeps such leading "..".
    while (path == u"/.." || path.startsWith(u"/../")) {
        path.remove(0, 3);
        if (path.isEmpty()) {
            path = u'/';
        }
    }
    return path;
}

std::optional<QUrl> rebasedUrl(const QUrl& url, const QUrl& from, const QUrl& to) {
    const QString path = standardizedPath(url);
    const QString base = standardizedPath(from);
    if (path == base) {
        return to;
    }
    const QString prefix = base + u'/';
    if (!path.startsWith(prefix)) {
        return std::nullopt;
    }
    QString target = to.path(QUrl::FullyDecoded);
    if (!target.endsWith(u'/')) {
        target += u'/';
    }
    QUrl result = to;
    result.setPath(target + path.sliced(prefix.size()), QUrl::DecodedMode);
    return result;
}

} // namespace quillmar
