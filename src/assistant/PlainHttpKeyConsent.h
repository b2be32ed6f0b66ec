#pragma once

#include <QSet>
#include <QString>
#include <functional>

namespace quillmar {

struct VendorModel;

// Whether a vendor's API key may travel over plain http to a host that is not
// this machine, as a self-hosted server on the local network needs. The user
// is asked once per vendor and host: a yes is kept in the vendor's settings
// (the vendor option "plain_http_key_allowed_" + host), a no for as long as
// this instance lives, so that one refused request is not followed by a
// question at every request. Main thread only: elsewhere only a kept yes
// counts.
class PlainHttpKeyConsent {
public:
    // Asks the user; true allows sending the key.
    using Question = std::function<bool(const VendorModel& vendor, const QString& host)>;

    explicit PlainHttpKeyConsent(Question ask);

    bool allows(const VendorModel& vendor, const QString& host);

private:
    static QString optionKey(const QString& host);

    Question ask_;
    QSet<QString> refused_;
    bool isAsking_ = false;
};

} // namespace quillmar
