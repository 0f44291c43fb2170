// vaultlift-e2e-trust add|remove CA.pem: puts the test certificate authority into (or takes it out
// of) the local machine's Root store, so that the Windows program run under wine trusts the local
// backend. Exit code 0 on success.
#include <cstdio>
#include <cstring>
#include <string>

#include "trusted_root_certificate.h"

int main(int argc, char** argv) {
  const bool add = argc == 3 && std::strcmp(argv[1], "add") == 0;
  const bool remove = argc == 3 && std::strcmp(argv[1], "remove") == 0;
  if (!add && !remove) {
    std::fputs("usage: vaultlift-e2e-trust add|remove CA.pem\n", stderr);
    return 2;
  }
  const std::string der = http_test::ReadPemCertificate(argv[2]);
  if (der.empty()) {
    std::fprintf(stderr, "vaultlift-e2e-trust: no certificate in %s\n", argv[2]);
    return 1;
  }
  if (add) {
    const std::string failure = http_test::AddRootCertificate(der);
    if (failure.empty()) return 0;
    std::fprintf(stderr, "vaultlift-e2e-trust: %s\n", failure.c_str());
    return 1;
  }
  if (http_test::RemoveRootCertificate(der)) return 0;
  std::fputs("vaultlift-e2e-trust: the certificate could not be removed\n", stderr);
  return 1;
}
