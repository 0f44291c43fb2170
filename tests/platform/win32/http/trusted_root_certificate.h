// A test CA trusted by this machine (under wine: this prefix) for as long as the object lives: it
// is added to the LocalMachine "Root" store and removed from the registry store behind it on
// destruction (the plain system store's delete would leave it in the registry).
#pragma once

#include <string>

namespace http_test {

// The DER bytes of the one certificate of a PEM file; empty when it holds none.
std::string ReadPemCertificate(const std::string& pemPath);
// Adds the certificate to the LocalMachine "Root" store. Empty on success, else the call that
// failed and its error.
std::string AddRootCertificate(const std::string& der);
// Takes it out of the registry store behind "Root" (the plain system store's delete would leave
// it there). False when the store cannot be opened or the delete fails; true when it was absent.
bool RemoveRootCertificate(const std::string& der);

class TrustedRootCertificate {
 public:
  // `pemPath`: a PEM file holding one certificate.
  explicit TrustedRootCertificate(const std::string& pemPath);
  ~TrustedRootCertificate();
  TrustedRootCertificate(const TrustedRootCertificate&) = delete;
  TrustedRootCertificate& operator=(const TrustedRootCertificate&) = delete;

  bool Installed() const { return installed_; }
  // Why the install failed: the call and its error.
  const std::string& Failure() const { return failure_; }

  // Whether the LocalMachine "Root" registry store holds a certificate with these DER bytes.
  static bool InRootStore(const std::string& der);
  const std::string& Der() const { return der_; }

 private:
  std::string der_;
  bool installed_ = false;
  std::string failure_;
};

}  // namespace http_test
