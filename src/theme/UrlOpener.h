#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>

namespace quillmar {

// Opens links given as text. http, https and mailto go to the desktop; a
// scheme the application handles itself (registered here) goes to its
// handler; any other scheme opens with the desktop only after the user
// agrees, since it may start any program. Text that does not form an
// absolute URL does nothing. Main thread only.
class UrlOpener {
public:
    using Opener = std::function<void(const QUrl&)>;
    using Confirmation = std::function<bool(const QUrl&)>;

    // The defaults open with QDesktopServices and ask with a message box.
    UrlOpener();
    UrlOpener(Opener openWithDesktop, Confirmation confirm);

    static UrlOpener& shared();

    void setSchemeHandler(const QString& scheme, Opener handler);

    enum class Outcome { opened, handled, declined, notAURL };
    Outcome open(const QString& text) const;

private:
    Opener openWithDesktop_;
    Confirmation confirm_;
    QHash<QString, Opener> schemeHandlers_;
};

// Opens text as a URL through the shared opener.
void openURLString(const QString& text);

} // namespace quillmar
