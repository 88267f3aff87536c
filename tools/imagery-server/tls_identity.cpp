/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL: a self-signed authority, and
 * server certificates signed with its key. Both kinds start in makeCertificate, which fills the
 * shared fields and leaves issuer, extensions and signature to its caller. Signing comes last
 * because the signature covers all the other fields, so a later change would invalidate it. A
 * failed OpenSSL step while building gives a null result, and the owning pointers free what was
 * made.
 */
#include "tls_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>

namespace tlsid {
namespace {

KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

bool setRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // Clearing the top bit leaves 127 random bits, and 0xFF becomes 0x7F. With that bit set, DER
    // would need a leading zero byte, making 17 bytes instead of 16.
    bytes[0] &= 0x7F;  // positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn) return false;
    // The number is written into the serial the certificate already owns, so bn still has to be
    // freed here.
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets values such as "hash" and "keyid:always" be computed from the subject and
    // issuer certificates, so the subject's public key must be set before this is called.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    // X509_add_ext stores a copy, at the end for -1, so ext is freed whether or not it succeeds.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

CertPtr makeCertificate(EVP_PKEY* subjectKey, const std::string& commonName) {
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    X509_NAME* name = X509_NAME_new();
    // Version fields count from zero, so 2 means version 3, which extensions require. The start
    // lies an hour back to tolerate a client clock that runs slightly behind. The name is tested
    // for null in the chain before its first use, and the certificate takes a copy of it, so it is
    // freed below in either case.
    bool ok = X509_set_version(cert.get(), 2) == 1 && setRandomSerial(cert.get()) &&
              X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) &&
              X509_set_pubkey(cert.get(), subjectKey) == 1 && name &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1 &&
              X509_set_subject_name(cert.get(), name) == 1;
    X509_NAME_free(name);
    return ok ? std::move(cert) : nullptr;
}

}  // namespace

std::string Identity::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    std::string out;
    if (PEM_write_bio_X509(bio, certificate.get()) == 1) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so the text must be copied out before BIO_free.
        long n = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

std::unique_ptr<CertificateAuthority> CertificateAuthority::create(const std::string& commonName) {
    auto ca = std::unique_ptr<CertificateAuthority>(new CertificateAuthority);
    ca->m_self.key = makeKey();
    if (!ca->m_self.key) return nullptr;
    ca->m_self.certificate = makeCertificate(ca->m_self.key.get(), commonName);
    X509* cert = ca->m_self.certificate.get();
    if (!cert) return nullptr;
    // Issuer equal to subject makes this a self-signed root. The subject key identifier matters
    // later: issue() asks for "keyid:always", which is taken from it.
    bool ok = X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1 &&
              addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") &&
              addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
              addExtension(cert, cert, NID_subject_key_identifier, "hash") &&
              X509_sign(cert, ca->m_self.key.get(), EVP_sha256()) > 0;
    return ok ? std::move(ca) : nullptr;
}

std::unique_ptr<Identity> CertificateAuthority::issue(const std::string& commonName,
                                                      const std::vector<std::string>& dnsNames,
                                                      const std::vector<std::string>& ipAddresses) const {
    auto id = std::make_unique<Identity>();
    id->key = makeKey();
    if (!id->key) return nullptr;
    id->certificate = makeCertificate(id->key.get(), commonName);
    X509* cert = id->certificate.get();
    if (!cert) return nullptr;
    std::string san;
    for (const auto& dns : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto& ip : ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    X509* issuer = m_self.certificate.get();
    // The issuer name must match the authority's subject for a client to link the two, and the
    // signature uses the authority's key, not the new one.
    bool ok = X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1 &&
              addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE") &&
              addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
              addExtension(cert, issuer, NID_ext_key_usage, "serverAuth") &&
              (san.empty() || addExtension(cert, issuer, NID_subject_alt_name, san)) &&
              addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always") &&
              X509_sign(cert, m_self.key.get(), EVP_sha256()) > 0;
    return ok ? std::move(id) : nullptr;
}

bool CertificateAuthority::writeCertificatePem(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << certificatePem();
    return static_cast<bool>(out);
}

}  // namespace tlsid
