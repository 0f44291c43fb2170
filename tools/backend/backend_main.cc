// vaultlift-backend: a local stand-in for the sample-collection backend, for tests and the demo.
#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "backend/collection_service.h"
#include "backend/silent_listener.h"

namespace {

// Printed to standard error, with exit status 2, whenever ParseOptions rejects the command line.
constexpr const char* kUsage =
    "Usage: vaultlift-backend --folder DIR --cert FILE --key FILE --user NAME --password TEXT\n"
    "                         [--port N] [--ipv6] [--lifetime SECONDS]\n"
    "\n"
    "Serves HTTPS on 127.0.0.1: PUT and HEAD under /norvane_pickwell with Basic credentials.\n"
    "Each accepted body is stored under DIR/received/, each request gets a line in\n"
    "DIR/journal.txt, and the lines of DIR/script (one per request, e.g. \"401 Basic\",\n"
    "\"500\", \"301 https://localhost:1/x\", \"default\") replace the normal answer.\n"
    "Also serves the files of DIR/www/ over plain HTTP, and keeps a port that never answers.\n"
    "When listening it writes DIR/https-port, DIR/http-port, DIR/silent-port (and\n"
    "DIR/https-port-ipv6 with --ipv6 when ::1 could take the same port), DIR/pid, and last\n"
    "DIR/ready. It stops on SIGTERM or SIGINT, or after --lifetime seconds (default 3600).\n"
    "\n"
    "  --cert FILE     the server certificate chain (PEM); --key FILE its private key\n"
    "  --port N        the HTTPS port (default 0: the system chooses)\n"
    "  --ipv6          also listen on ::1 at the same HTTPS port, when it is free there\n";

// Filled by ParseOptions. The defaults stand for options that were not given, and a repeated
// option keeps its last value.
struct Options {
  std::filesystem::path folder;
  std::string cert;
  std::string key;
  std::string user;
  std::string password;
  int port = 0;
  bool ipv6 = false;
  int lifetimeSeconds = 3600;
};

// Every option except --ipv6 takes the next argument as its value; an unknown name, or a name with
// nothing after it, rejects the whole command line.
bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--ipv6") {
      options->ipv6 = true;
      continue;
    }
    // Example: "--folder" as the last argument leaves i + 1 == argc, so parsing fails here instead
    // of reading past argv.
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--folder") {
      options->folder = value;
    } else if (name == "--cert") {
      options->cert = value;
    } else if (name == "--key") {
      options->key = value;
    } else if (name == "--user") {
      options->user = value;
    } else if (name == "--password") {
      options->password = value;
    } else if (name == "--port") {
      // atoi gives 0 for text that is not a number, so "--port x" means a port the system chooses,
      // while "--lifetime x" fails the check below.
      options->port = std::atoi(value.c_str());
    } else if (name == "--lifetime") {
      options->lifetimeSeconds = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  // folder, cert, key and user must not be empty, but password may be. The port must lie in
  // 0..65535 and the lifetime must be at least one second.
  return !options->folder.empty() && !options->cert.empty() && !options->key.empty() &&
         !options->user.empty() && options->port >= 0 && options->port < 65536 &&
         options->lifetimeSeconds > 0;
}

// Written through a temporary name and a rename, so that a reader sees the whole text or none.
bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  // The text always gets a trailing newline, so port 8443 is stored as "8443\n". If writing fails,
  // the temporary file stays behind and the target is left untouched.
  const auto temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    if (!out) return false;
  }
  std::error_code error;
  // The stream was closed at the end of the block above, so the rename publishes a complete file;
  // on POSIX, rename replaces an existing target in one step.
  std::filesystem::rename(temporary, path, error);
  return !error;
}

// Returns null when the TLS setup fails, for example when the certificate cannot be read or the
// key does not match it. The setup callback reads options through a reference, so options must
// outlive the server.
std::unique_ptr<httplib::SSLServer> MakeHttpsServer(const Options& options) {
  auto server = std::make_unique<httplib::SSLServer>([&options](SSL_CTX& context) {
    // TLS 1.2 and later only, the whole chain from the certificate file.
    return SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_use_certificate_chain_file(&context, options.cert.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(&context, options.key.c_str(), SSL_FILETYPE_PEM) == 1 &&
           SSL_CTX_check_private_key(&context) == 1;
  });
  return server->is_valid() ? std::move(server) : nullptr;
}

// The one handler takes every path for each method registered here, so routing by path and method
// is left to the handler.
void ConfigureServer(httplib::Server& server, const httplib::Server::Handler& handler) {
  // Slow clients (a Windows build under wine sending 50 MiB) get time; bodies are bounded.
  server.set_read_timeout(60, 0);
  // 128 * 1024 * 1024 = 134217728 bytes; cpp-httplib refuses a larger body without calling the
  // handler.
  server.set_payload_max_length(128u * 1024 * 1024);
  server.Get(".*", handler);  // GET and HEAD
  server.Put(".*", handler);
  server.Post(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.Options(".*", handler);
}

}  // namespace

// Exits with 2 on a bad command line, with 1 when the folder, certificate, a listener or the port
// files cannot be set up, and with 0 after a normal stop.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(options.folder, error);
  if (error) {
    std::fprintf(stderr, "vaultlift-backend: cannot create %s\n", options.folder.c_str());
    return 1;
  }

  // The signals are taken by sigtimedwait below; every thread started from here inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // Blocked here, before any server thread exists, these signals stay pending until sigtimedwait
  // takes them; SIGHUP stops the server just as SIGTERM and SIGINT do.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Ignored so that writing to a client that has closed its connection yields an error on that
  // socket instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // All listener threads share the service through the two handlers below, which capture it by
  // reference; it outlives them because the threads are joined before main returns.
  backend::CollectionService service(
      backend::ServiceSettings{options.folder, options.user, options.password});
  const httplib::Server::Handler endpoint = [&service](const httplib::Request& request,
                                                       httplib::Response& response) {
    service.HandleEndpoint(request, response);
  };
  const httplib::Server::Handler files = [&service](const httplib::Request& request,
                                                    httplib::Response& response) {
    service.HandleFile(request, response);
  };

  auto https = MakeHttpsServer(options);
  if (!https) {
    std::fprintf(stderr, "vaultlift-backend: cannot load %s / %s\n", options.cert.c_str(),
                 options.key.c_str());
    return 1;
  }
  ConfigureServer(*https, endpoint);
  int httpsPort = options.port;
  if (httpsPort == 0) {
    httpsPort = https->bind_to_any_port("127.0.0.1");
  } else if (!https->bind_to_port("127.0.0.1", httpsPort)) {
    httpsPort = -1;
  }
  // A failed fixed bind (set to -1 above) and a failed any-port bind both end here.
  if (httpsPort <= 0) {
    std::fprintf(stderr, "vaultlift-backend: cannot listen on 127.0.0.1\n");
    return 1;
  }

  std::unique_ptr<httplib::SSLServer> httpsIpv6;
  // The IPv6 server reuses the IPv4 port number so that one number serves both. If it cannot load
  // the certificate or bind ::1 at that port, the backend runs on IPv4 only and https-port-ipv6 is
  // not written.
  if (options.ipv6) {
    httpsIpv6 = MakeHttpsServer(options);
    if (httpsIpv6) {
      ConfigureServer(*httpsIpv6, endpoint);
      if (!httpsIpv6->bind_to_port("::1", httpsPort)) httpsIpv6.reset();
    }
  }

  httplib::Server http;
  ConfigureServer(http, files);
  const int httpPort = http.bind_to_any_port("127.0.0.1");
  backend::SilentListener silent("127.0.0.1");
  if (httpPort <= 0 || silent.port() == 0) {
    std::fprintf(stderr, "vaultlift-backend: cannot listen on 127.0.0.1\n");
    return 1;
  }

  // Each listen_after_bind blocks, serving its bound socket until stop() is called on that server,
  // so each one runs on its own thread.
  std::vector<std::thread> threads;
  threads.emplace_back([&https] { https->listen_after_bind(); });
  if (httpsIpv6) threads.emplace_back([&httpsIpv6] { httpsIpv6->listen_after_bind(); });
  threads.emplace_back([&http] { http.listen_after_bind(); });

  // The files are written in this order only after the sockets are bound and the threads started,
  // so a test that waits for "ready" finds every other file complete; && stops at the first
  // failure.
  const bool written =
      WriteTextFile(options.folder / "https-port", std::to_string(httpsPort)) &&
      (!httpsIpv6 ||
       WriteTextFile(options.folder / "https-port-ipv6", std::to_string(httpsPort))) &&
      WriteTextFile(options.folder / "http-port", std::to_string(httpPort)) &&
      WriteTextFile(options.folder / "silent-port", std::to_string(silent.port())) &&
      WriteTextFile(options.folder / "pid", std::to_string(getpid())) &&
      WriteTextFile(options.folder / "ready", "ready");
  if (!written) std::fprintf(stderr, "vaultlift-backend: cannot write the port files\n");

  // Runs until a stop signal, or until its lifetime ends, so that a forgotten server goes away.
  if (written) {
    // Skipped when the port files failed, so the process shuts down at once and exits with 1.
    const timespec lifetime{options.lifetimeSeconds, 0};
    // Returns on the first of SIGTERM, SIGINT or SIGHUP, or when the lifetime runs out; the
    // shutdown below is the same either way.
    sigtimedwait(&stopSignals, nullptr, &lifetime);
  }

  // stop() makes each listen_after_bind return, which lets the joins below finish.
  https->stop();
  if (httpsIpv6) httpsIpv6->stop();
  http.stop();
  for (auto& thread : threads) thread.join();
  // Removing "ready" tells a waiting test that this server is gone; error is reused here and a
  // failure is ignored.
  std::filesystem::remove(options.folder / "ready", error);
  return written ? 0 : 1;
}
