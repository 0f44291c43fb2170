// vaultlift-e2e-trust add|remove CA.pem: puts the test certificate authority into (or takes it out
// of) the local machine's Root store, so that the Windows program run under wine trusts the local
// backend. Exit code 0 on success.
#include <windows.h>
// wincrypt.h needs the declarations of windows.h first.
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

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

int Fail(const char* what) {
  std::fprintf(stderr, "vaultlift-e2e-trust: %s failed: %lu\n", what, ::GetLastError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool add = argc == 3 && std::strcmp(argv[1], "add") == 0;
  const bool remove = argc == 3 && std::strcmp(argv[1], "remove") == 0;
  if (!add && !remove) {
    std::fputs("usage: vaultlift-e2e-trust add|remove CA.pem\n", stderr);
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string der = PemToDer(pem);
  if (der.empty()) {
    std::fprintf(stderr, "vaultlift-e2e-trust: no certificate in %s\n", argv[2]);
    return 1;
  }
  const HCERTSTORE root =
      ::CertOpenStore(add ? CERT_STORE_PROV_SYSTEM_W : CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                      CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (root == nullptr) return Fail("CertOpenStore");
  int result = 0;
  if (add) {
    if (!::CertAddEncodedCertificateToStore(
            root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      result = Fail("CertAddEncodedCertificateToStore");
    }
  } else {
    PCCERT_CONTEXT wanted =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       static_cast<DWORD>(der.size()));
    if (wanted != nullptr) {
      // The delete frees the context it is given.
      if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(
              root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr)) {
        if (!::CertDeleteCertificateFromStore(found))
          result = Fail("CertDeleteCertificateFromStore");
      }
      ::CertFreeCertificateContext(wanted);
    }
  }
  ::CertCloseStore(root, 0);
  return result;
}
