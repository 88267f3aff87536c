#pragma once
// Certificates made at run time: a certificate authority of its own and server certificates it
// signs for loopback names. Nothing is read from or kept on disk unless asked to write the
// authority's certificate (public) for clients to trust.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace tlsid {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// A certificate with its private key.
struct Identity {
    CertPtr certificate;
    KeyPtr key;
    std::string certificatePem() const;
};

class CertificateAuthority {
public:
    // Null when OpenSSL cannot make the key or the certificate.
    static std::unique_ptr<CertificateAuthority> create(const std::string& commonName);

    // A server certificate for the names (DNS names and IP addresses as text), valid from an
    // hour ago for 30 days.
    std::unique_ptr<Identity> issue(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                    const std::vector<std::string>& ipAddresses) const;
    std::string certificatePem() const { return m_self.certificatePem(); }
    bool writeCertificatePem(const std::string& path) const;

private:
    Identity m_self;
};

}  // namespace tlsid
