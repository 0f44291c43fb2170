// Servers a Linux test starts for itself on 127.0.0.1 and stops when it ends: the local
// collection backend (tools/backend) and tinyproxy. Windows tests under wine use the ctest
// fixture instead (support/test_servers.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/backend_folder.h"
#include "support/posix/child_process.h"
#include "support/temp_dir.h"

namespace testing_support {

// The folder of test certificates (scripts/make-test-certs: ca.pem, server.pem, expired.pem,
// other-server.pem, wrong-host.pem, other-ca.pem and their keys). Taken from the ctest fixture's
// VAULTLIFT_TEST_CERTS when set, else made once per test process; empty when it cannot be made.
const std::filesystem::path& TestCertificateFolder();

struct LocalBackendOptions {
  // The Basic credentials the backend accepts: the build's server credentials when configured.
  std::string user = VAULTLIFT_TEST_SERVER_USER;
  std::string password = VAULTLIFT_TEST_SERVER_PASSWORD;
  // The certificate the backend presents, by its name in TestCertificateFolder(): "server"
  // (trusted, localhost), "expired", "other-server" (untrusted CA) or "wrong-host".
  std::string certificate = "server";
  bool ipv6 = false;  // also listen on ::1 at the same port
};

class LocalBackend {
 public:
  // Starts the backend in a fresh folder and waits (bounded) until it listens; check ok().
  explicit LocalBackend(LocalBackendOptions options = {});
  ~LocalBackend();  // stops it (bounded) and removes its folder
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  bool ok() const { return ok_; }
  // Ports, script, journal, stored bodies and served files (support/backend_folder.h).
  const BackendFolder& folder() const { return folder_; }
  const LocalBackendOptions& options() const { return options_; }
  // "https://localhost:PORT/norvane_pickwell".
  std::string EndpointUrl(const std::string& host = "localhost") const {
    return folder_.EndpointUrl(host);
  }
  // The test CA that signed the trusted certificate.
  std::filesystem::path CaFile() const { return TestCertificateFolder() / "ca.pem"; }
  // What the backend wrote on its output (for a failing test's message).
  std::string Log() const;

 private:
  LocalBackendOptions options_;
  TempDir dir_;
  BackendFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  bool ok_ = false;
};

struct LocalProxyOptions {
  // When both are set the proxy demands them (BasicAuth) and answers 407 without them.
  std::string user;
  std::string password;
  // Ports CONNECT may reach besides 443 (the backend's https port, say).
  std::vector<int> connectPorts;
};

// tinyproxy on 127.0.0.1 at a free port.
class LocalProxy {
 public:
  explicit LocalProxy(LocalProxyOptions options = {});
  ~LocalProxy();
  LocalProxy(const LocalProxy&) = delete;
  LocalProxy& operator=(const LocalProxy&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  // tinyproxy's log (its requests and refusals).
  std::string Log() const;

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

}  // namespace testing_support
