/*
 * Turns text into a URL and routes it by scheme: a registered handler comes first, then the
 * desktop, with a question before schemes outside the short list in open. The desktop call and the
 * question are injected functions, so the routing itself needs no user interface.
 */
#include "theme/UrlOpener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace quillmar {
namespace {

bool askToOpen(const QUrl& url) {
    QMessageBox question(QApplication::activeWindow());
    //: Link opening, question before opening a link of an unknown kind
    question.setText(QCoreApplication::translate("UrlOpener", "Open this link?"));
    question.setInformativeText(url.toDisplayString());
    //: Link opening, button that opens the link
    QPushButton* open = question.addButton(QCoreApplication::translate("UrlOpener", "Open"),
                                           QMessageBox::AcceptRole);
    //: Link opening, button that leaves the link closed
    question.addButton(QCoreApplication::translate("UrlOpener", "Cancel"), QMessageBox::RejectRole);
    question.exec();
    // Escape or closing the box does not yield the Open button, so both count as a refusal.
    return question.clickedButton() == open;
}

} // namespace

UrlOpener::UrlOpener()
    : UrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }, askToOpen) {}

UrlOpener::UrlOpener(Opener openWithDesktop, Confirmation confirm)
    : openWithDesktop_(std::move(openWithDesktop))
    , confirm_(std::move(confirm)) {}

UrlOpener& UrlOpener::shared() {
    static UrlOpener opener;
    return opener;
}

void UrlOpener::setSchemeHandler(const QString& scheme, Opener handler) {
    // Lower case matches the lookup in open; a second handler for the same scheme replaces the
    // first.
    schemeHandlers_.insert(scheme.toLower(), std::move(handler));
}

UrlOpener::Outcome UrlOpener::open(const QString& text) const {
    const QUrl url(text, QUrl::StrictMode);
    // Text such as "notes/today" parses as a relative URL but has no scheme, so it ends here.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return Outcome::notAURL;
    }
    const QString scheme = url.scheme().toLower();
    // Handlers are looked up before the scheme list below, so one registered for "https" takes
    // those links away from the desktop.
    if (const auto handler = schemeHandlers_.constFind(scheme); handler != schemeHandlers_.cend()) {
        (*handler)(url);
        return Outcome::handled;
    }
    const bool trusted = scheme == u"http" || scheme == u"https" || scheme == u"mailto";
    if (!trusted && !confirm_(url)) {
        return Outcome::declined;
    }
    openWithDesktop_(url);
    return Outcome::opened;
}

void openURLString(const QString& text) {
    UrlOpener::shared().open(text);
}

} // namespace quillmar
