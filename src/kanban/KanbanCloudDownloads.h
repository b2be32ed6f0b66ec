#pragma once

#include <QString>

namespace quillmar {

// Whether some of a board package is only in the cloud: the package itself,
// its "main.json", its "boards" folder or any item below "boards" is missing
// while its placeholder (".<name>.icloud") is there. Asks for the download of
// each such item on the way. A package that is simply missing needs no
// download.
bool packageNeedsCloudDownload(const QString& packagePath);

} // namespace quillmar
