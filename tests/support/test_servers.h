// The servers a ctest fixture started for a test (tests/support/test-servers, attached with
// vaultlift_use_test_servers in tests/CMakeLists.txt): the local backends and two tinyproxy
// instances on 127.0.0.1. The fixture names its description file in the environment variable
// VAULTLIFT_TEST_SERVERS; on the Windows target its paths are wine's Z:\ forms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/backend_folder.h"

namespace testing_support {

inline constexpr const char* kTestServersVariable = "VAULTLIFT_TEST_SERVERS";

struct TestServers {
  BackendFolder backend;              // certificate for localhost from the trusted test CA
  BackendFolder expired;              // expired certificate from the test CA
  BackendFolder otherCa;              // certificate for localhost from a CA nobody trusts
  BackendFolder wrongHost;            // certificate for wrong-host.invalid from the test CA
  std::filesystem::path certsFolder;  // what scripts/make-test-certs made
  std::filesystem::path caFile;       // the test CA certificate (PEM)
  std::string user;                   // the Basic credentials the backends accept
  std::string password;
  int proxyPort = 0;      // tinyproxy without authentication
  int authProxyPort = 0;  // tinyproxy with BasicAuth authProxyUser / authProxyPassword
  std::string authProxyUser;
  std::string authProxyPassword;
};

// The fixture's servers; nullopt when VAULTLIFT_TEST_SERVERS is unset or its file is incomplete.
std::optional<TestServers> FixtureTestServers();

}  // namespace testing_support

// Skips the current test when the test runs without the servers' fixture.
#define SKIP_WITHOUT_TEST_SERVERS(servers)                                            \
  do {                                                                                \
    if (!(servers)) GTEST_SKIP() << "no test servers (VAULTLIFT_TEST_SERVERS unset)"; \
  } while (0)
