/*
 * Installs a PEM certificate into the LocalMachine Root store for the life of a
 * TrustedRootCertificate and removes it afterwards. The constructor turns the PEM into DER, adds
 * it through the system store and records failure text if either step fails. The destructor
 * removes the certificate only when installed_ was set by a successful add. Removal and
 * InRootStore open the registry provider of the same store and match the exact DER bytes. Store
 * handles and contexts live in unique_ptrs whose deleters close or free them.
 */
#include "trusted_root_certificate.h"

#include <windows.h>
// wincrypt.h needs the declarations of windows.h first.
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace http_test {
namespace {

struct StoreCloser {
  void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct ContextFreer {
  void operator()(PCCERT_CONTEXT context) const { ::CertFreeCertificateContext(context); }
};
using Context = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;

Store OpenRoot(LPCSTR provider) {
  return Store(::CertOpenStore(provider, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
}

// Uses two calls: the first, with no buffer, gets the decoded size, and the second fills a buffer
// of that size. The resize then trims to the length it reports. Either failure gives an empty
// string, which the constructor treats as no certificate.
std::string PemToDer(const std::string& pem) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

// Parses the DER into a temporary context and searches the store for an equal certificate. The
// temporary is freed on return, and a match, if any, is a separate context owned by the caller.
Context FindIn(HCERTSTORE store, const std::string& der) {
  const Context wanted(::CertCreateCertificateContext(X509_ASN_ENCODING,
                                                      reinterpret_cast<const BYTE*>(der.data()),
                                                      static_cast<DWORD>(der.size())));
  if (!wanted) return nullptr;
  return Context(::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                              wanted.get(), nullptr));
}

}  // namespace

std::string ReadPemCertificate(const std::string& pemPath) {
  std::ifstream file(pemPath, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return PemToDer(pem);
}

std::string AddRootCertificate(const std::string& der) {
  const Store root = OpenRoot(CERT_STORE_PROV_SYSTEM_W);
  if (!root) return "CertOpenStore: " + std::to_string(::GetLastError());
  if (!::CertAddEncodedCertificateToStore(
          root.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
          static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    return "CertAddEncodedCertificateToStore: " + std::to_string(::GetLastError());
  }
  return {};
}

bool RemoveRootCertificate(const std::string& der) {
  const Store registry = OpenRoot(CERT_STORE_PROV_SYSTEM_REGISTRY_W);
  if (!registry) return false;
  // The delete frees the context it is given, found or not.
  if (Context found = FindIn(registry.get(), der)) {
    // release() hands ownership to the delete call, so the unique_ptr does not free the context a
    // second time.
    return ::CertDeleteCertificateFromStore(found.release()) != FALSE;
  }
  return true;
}

TrustedRootCertificate::TrustedRootCertificate(const std::string& pemPath) {
  der_ = ReadPemCertificate(pemPath);
  if (der_.empty()) {
    failure_ = "no certificate in " + pemPath;
    return;
  }
  failure_ = AddRootCertificate(der_);
  installed_ = failure_.empty();
}

TrustedRootCertificate::~TrustedRootCertificate() {
  if (installed_) RemoveRootCertificate(der_);
}

bool TrustedRootCertificate::InRootStore(const std::string& der) {
  const Store registry = OpenRoot(CERT_STORE_PROV_SYSTEM_REGISTRY_W);
  return registry && FindIn(registry.get(), der) != nullptr;
}

}  // namespace http_test
