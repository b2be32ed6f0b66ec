#include "assistant/PlainHttpKeyConsent.h"

#include "storage/Settings.h"
#include "storage/VendorModel.h"

#include <QCoreApplication>
#include <QThread>

namespace quillmar {

namespace {

const QString allowed = QStringLiteral("true");

} // namespace

PlainHttpKeyConsent::PlainHttpKeyConsent(Question ask)
    : ask_(std::move(ask)) {}

QString PlainHttpKeyConsent::optionKey(const QString& host) {
    return QStringLiteral("plain_http_key_allowed_") + host.toLower();
}

bool PlainHttpKeyConsent::allows(const VendorModel& vendor, const QString& host) {
    if (Settings::defaultVendorOption(vendor.id, optionKey(host)) == allowed) {
        return true;
    }
    const QString pair = vendor.id + u'\n' + host.toLower();
    const QCoreApplication* application = QCoreApplication::instance();
    const bool onMainThread = application && QThread::currentThread() == application->thread();
    // A request made while the question is open (its event loop runs) does
    // not ask a second time; it goes without the key's consent.
    if (!onMainThread || isAsking_ || refused_.contains(pair) || !ask_) {
        return false;
    }
    isAsking_ = true;
    const bool answer = ask_(vendor, host);
    isAsking_ = false;
    if (!answer) {
        refused_.insert(pair);
        return false;
    }
    Settings::setDefaultVendorOption(vendor.id, optionKey(host), allowed);
    return true;
}

} // namespace quillmar
