#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace quillmar::test {

// A fresh key and a self-signed certificate for 127.0.0.1, which no trust
// store accepts: what a TLS server under test presents.
struct SelfSignedCertificate {
    QSslKey key;
    QSslCertificate certificate;

    static SelfSignedCertificate make();
};

} // namespace quillmar::test
