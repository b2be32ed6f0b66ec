#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

namespace quillmar {

// Which kind of media a link names, decided by its file extension.
enum class MDMediaKind { image, pdf, video, audio, unknown };

// The kind of an extension (trimmed, any letter case, without the dot).
MDMediaKind mdMediaKind(QStringView fileExtension);
// The lower-cased path extension of a link's URL string, possibly empty; a
// query and a fragment are not part of it.
QString mdMediaPathExtension(const QString& urlString);
// Every extension of the four kinds, offered when picking a replacement file.
const QSet<QString>& mdMediaSupportedFileExtensions();
// The localized status shown while media of a kind loads.
QString mediaStatusText(MDMediaKind kind);

} // namespace quillmar
