// Certificates for TLS tests, made in memory with OpenSSL and written as PEM
// files: a certificate authority, and server or client certificates it issues
// with chosen names and validity (in the past, to come, or now).
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace testsupport {

// Deleters for the two unique_ptr aliases below, so OpenSSL objects are also released when the
// constructor throws halfway through.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

enum class Use { Authority, Server, Client };

// Days relative to now; a certificate that expired yesterday has
// notBefore -30, notAfter -1.
struct Validity {
  // By default validity starts a day back, so a certificate is already valid when a peer checks it
  // right after it is made.
  long notBeforeDays = -1;
  long notAfterDays = 365;
};

// Owns one key pair and the certificate over it; the unique_ptr members make it movable but not
// copyable. An issued certificate keeps no pointer to its issuer, which has to live only for the
// issue() call.
class Certificate {
 public:
  // A self-signed certificate authority.
  static Certificate authority(const std::string& name) { return Certificate(name, Use::Authority, "", {}, nullptr); }

  // A certificate issued by `issuer`; `altNames` in openssl's form, e.g.
  // "IP:127.0.0.1,DNS:localhost" (empty: none).
  Certificate issue(const std::string& name, Use use, const std::string& altNames, Validity validity = {}) const {
    return Certificate(name, use, altNames, validity, this);
  }

  // Writes the certificate and its key (unencrypted, or under `passphrase`).
  void write(const std::string& certPath, const std::string& keyPath, const std::string& passphrase = "") const {
    std::FILE* c = std::fopen(certPath.c_str(), "w");
    if (!c || PEM_write_X509(c, cert_.get()) != 1) throw std::runtime_error("cannot write " + certPath);
    std::fclose(c);
    std::FILE* k = std::fopen(keyPath.c_str(), "w");
    // A null cipher makes OpenSSL write the key in the clear and ignore the passphrase arguments.
    const EVP_CIPHER* cipher = passphrase.empty() ? nullptr : EVP_aes_256_cbc();
    if (!k || PEM_write_PrivateKey(k, key_.get(), cipher,
                                   reinterpret_cast<const unsigned char*>(passphrase.data()),
                                   static_cast<int>(passphrase.size()), nullptr, nullptr) != 1)
      throw std::runtime_error("cannot write " + keyPath);
    std::fclose(k);
  }

 private:
  // With a null issuer the certificate signs itself, which is how authority() makes its root.
  Certificate(const std::string& name, Use use, const std::string& altNames, Validity validity,
              const Certificate* issuer) {
    key_.reset(EVP_EC_gen("P-256"));
    cert_.reset(X509_new());
    if (!key_ || !cert_) throw std::runtime_error("openssl: no key or certificate");
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert_.get(), 2);
    // Shared by all certificates of the process: the first gets 1001, the next 1002, so no two
    // from one issuer have the same serial.
    static long serial = 1000;
    ASN1_INTEGER_set(X509_get_serialNumber(cert_.get()), ++serial);
    // The offset is in seconds from now: -1 day gives -86400.
    X509_gmtime_adj(X509_getm_notBefore(cert_.get()), validity.notBeforeDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert_.get()), validity.notAfterDays * 86400L);
    X509_set_pubkey(cert_.get(), key_.get());
    X509_NAME* subject = X509_get_subject_name(cert_.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("MRV testes"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    // When self-signed, the issuer name is copied from the certificate's own subject, so the
    // subject entries must be added before this.
    X509* signer = issuer ? issuer->cert_.get() : cert_.get();
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(signer));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies the keys behind "hash" (this certificate's public key, already set
    // above) and "keyid" (the signer's subject key identifier).
    X509V3_set_ctx(&ctx, signer, cert_.get(), nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      if (!ext) throw std::runtime_error("openssl: bad extension " + value);
      // X509_add_ext stores a copy, so the local extension is freed afterwards.
      X509_add_ext(cert_.get(), ext, -1);
      X509_EXTENSION_free(ext);
    };
    add(NID_subject_key_identifier, "hash");
    if (use == Use::Authority) {
      add(NID_basic_constraints, "critical,CA:TRUE");
      add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add(NID_authority_key_identifier, "keyid");
      add(NID_basic_constraints, "critical,CA:FALSE");
      add(NID_key_usage, "critical,digitalSignature");
      add(NID_ext_key_usage, use == Use::Server ? "serverAuth" : "clientAuth");
      if (!altNames.empty()) add(NID_subject_alt_name, altNames);
    }
    EVP_PKEY* signingKey = issuer ? issuer->key_.get() : key_.get();
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(cert_.get(), signingKey, EVP_sha256()) == 0) throw std::runtime_error("openssl: signing failed");
  }

  KeyPtr key_;
  CertPtr cert_;
};

}  // namespace testsupport
