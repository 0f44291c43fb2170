/*
 * Keeps the extra CA file path in a function-local static guarded by a mutex; it starts from the
 * build's macro, which is empty when the build sets none. The testing setter replaces it, and
 * ExtraTrustAnchorsFile returns a copy taken under the same lock.
 */
#include "platform/posix/http_trust_posix.h"

#include <mutex>

#include "platform/http_testing.h"

#ifndef VAULTLIFT_CA_FILE
#define VAULTLIFT_CA_FILE ""
#endif

namespace platform {
namespace {

std::mutex trustMutex;
std::string& TrustFile() {
  static std::string file = VAULTLIFT_CA_FILE;
  return file;
}

}  // namespace

void TrustCertificateAuthorityForTesting(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(trustMutex);
  TrustFile() = caFile;
}

std::string posix::ExtraTrustAnchorsFile() {
  std::lock_guard<std::mutex> lock(trustMutex);
  return TrustFile();
}

}  // namespace platform
