/*
 * Makes a new P-256 key and a certificate signed with that same key through OpenSSL, then carries
 * both into Qt types as PEM text written to memory BIOs. The OpenSSL objects are released before
 * returning, so the result owns nothing of theirs.
 */
#include "SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace quillmar::test {

namespace {

// The pointer obtained here belongs to the BIO. QByteArray copies the bytes, so the BIO may be
// freed afterwards.
QByteArray readBio(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

} // namespace

SelfSignedCertificate SelfSignedCertificate::make() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // The certificate is valid from an hour ago until an hour from now, in seconds relative to the
    // current time.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as the issuer as well is what makes the certificate self-issued.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(certificate, key, EVP_sha256());

    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO* certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    SelfSignedCertificate result{QSslKey(readBio(keyBio), QSsl::Ec),
                                 QSslCertificate(readBio(certificateBio))};
    BIO_free(keyBio);
    BIO_free(certificateBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

} // namespace quillmar::test
