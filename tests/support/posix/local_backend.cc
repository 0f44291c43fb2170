/*
 * Starts the two test servers as child processes inside a private TempDir and records whether they
 * came up. TestCertificateFolder finds or generates the certificates once per process.
 * LocalBackend hands a certificate pair and credentials to the backend and counts it as up once
 * its folder holds a ready file and a port. LocalProxy writes a tinyproxy configuration for a port
 * it picked and polls that port until it accepts. Each destructor stops its child before the
 * TempDir holding the logs is removed.
 */
#include "support/posix/local_backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/host_tools.h"

namespace testing_support {
namespace {

// Bounds the backend's wait for its ready file and also each proxy attempt's wait for its port, so
// three failed proxy attempts can take about a minute.
constexpr auto kStartLimit = std::chrono::seconds(20);

// True only when all six names exist; a stat error counts as missing, because the error_code
// overload returns false instead of throwing.
bool CertificatesPresent(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const char* name : {"ca.pem", "server.pem", "server.key", "expired.pem", "other-server.pem",
                           "wrong-host.pem"}) {
    if (!std::filesystem::exists(folder / name, ignored)) return false;
  }
  return true;
}

bool PortAccepts(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected =
      ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

}  // namespace

// The static initializer runs once per process, so every call returns the same path, an empty one
// included; a failed generation is never retried.
const std::filesystem::path& TestCertificateFolder() {
  static const std::filesystem::path folder = [] {
    // The environment's folder is used only when all six files are there; a partial folder falls
    // through to generating a fresh set.
    if (const char* given = std::getenv("VAULTLIFT_TEST_CERTS");
        given != nullptr && CertificatesPresent(given)) {
      return std::filesystem::path(given);
    }
    // Static, so the generated certificates stay on disk until the process exits; a local TempDir
    // would delete them when the lambda returns.
    static TempDir made;
    const auto target = made.path() / "certs";
    const bool ok = RunHostCommand("bash " + ShellQuote(VAULTLIFT_MAKE_TEST_CERTS) + " " +
                                   ShellQuote(target.string()) + " >/dev/null");
    return ok && CertificatesPresent(target) ? target : std::filesystem::path();
  }();
  return folder;
}

// folder_ is built from dir_.path(), which works only because dir_ is declared before folder_;
// members are constructed in declaration order, not initializer-list order.
LocalBackend::LocalBackend(LocalBackendOptions options)
    : options_(std::move(options)), folder_(dir_.path() / "backend") {
  const auto& certs = TestCertificateFolder();
  // Without certificates no process starts and ok_ stays false.
  if (certs.empty()) return;
  // The certificate option picks a pair by base name: "expired" gives expired.pem and expired.key.
  // The backend ends by itself after its lifetime of 3600 if Stop never reaches it.
  std::vector<std::string> argv = {VAULTLIFT_BACKEND_EXECUTABLE,
                                   "--folder",
                                   folder_.path().string(),
                                   "--cert",
                                   (certs / (options_.certificate + ".pem")).string(),
                                   "--key",
                                   (certs / (options_.certificate + ".key")).string(),
                                   "--user",
                                   options_.user,
                                   "--password",
                                   options_.password,
                                   "--lifetime",
                                   "3600"};
  if (options_.ipv6) argv.push_back("--ipv6");
  process_ = std::make_unique<ChildProcess>(argv, dir_.path() / "backend.log");
  // Evaluated left to right: a process that did not start is not waited on, WaitForFile returns
  // early when the child ends, and the port is checked only after the ready file exists.
  ok_ = process_->started() && WaitForFile(folder_.path() / "ready", *process_, kStartLimit) &&
        folder_.HttpsPort() > 0;
}

LocalBackend::~LocalBackend() {
  // The destructor body runs before members are destroyed, so the backend is stopped before dir_
  // and its log go away.
  if (process_) process_->Stop();
}

std::string LocalBackend::Log() const { return ReadFileBytes(dir_.path() / "backend.log"); }

LocalProxy::LocalProxy(LocalProxyOptions options) {
  // The port goes into the configuration, so a port taken in between gets another try.
  for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
    // A port of 0 means none was found; that still uses up one of the three attempts.
    const int port = FreeLoopbackPort();
    if (port == 0) continue;
    // Rewritten on every attempt, so the file holds only the last attempt's port. CONNECT to 443
    // is always allowed; options add further ports below.
    std::string config = "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nTimeout 60\nMaxClients 32\nLogLevel Info\n"
                         "LogFile \"" +
                         (dir_.path() / "tinyproxy.log").string() +
                         "\"\nAllow 127.0.0.1\nDisableViaHeader Yes\nConnectPort 443\n";
    for (int allowed : options.connectPorts) {
      config += "ConnectPort " + std::to_string(allowed) + "\n";
    }
    // Authentication is switched on only when both are non-empty; one alone gives an open proxy.
    if (!options.user.empty() && !options.password.empty()) {
      config += "BasicAuth " + options.user + " " + options.password + "\n";
    }
    WriteFileBytes(dir_.path() / "tinyproxy.conf", config);
    // Assigning destroys the previous attempt's ChildProcess, which was already stopped.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{VAULTLIFT_TINYPROXY_EXECUTABLE, "-d", "-c",
                                 (dir_.path() / "tinyproxy.conf").string()},
        dir_.path() / "stderr.log");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // Polls every 20 ms until the port accepts, the process ends or kStartLimit passes; setting
    // port_ also ends the outer loop.
    while (process_->Running() && std::chrono::steady_clock::now() < deadline) {
      if (PortAccepts(port)) {
        port_ = port;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A failed attempt is stopped before the next one starts; port_ left at 0 makes ok() false.
    if (port_ == 0) process_->Stop();
  }
}

LocalProxy::~LocalProxy() {
  if (process_) process_->Stop();
}

std::string LocalProxy::Log() const {
  // A file that does not exist contributes nothing to the concatenation.
  return ReadFileBytes(dir_.path() / "tinyproxy.log") + ReadFileBytes(dir_.path() / "stderr.log");
}

}  // namespace testing_support
