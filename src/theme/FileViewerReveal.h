#pragma once

#include <QUrl>

namespace quillmar {

// Shows the file selected in its folder in the desktop's file manager (the
// freedesktop FileManager1 service); where no file manager offers that, opens
// the folder that holds it.
void revealInFileViewer(const QUrl& fileUrl);

} // namespace quillmar
