// vaultlift-backend's command line: what it refuses, a fixed port, and its bounded lifetime.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/host_tools.h"
#include "support/posix/child_process.h"
#include "support/posix/local_backend.h"
#include "support/temp_dir.h"

namespace testing_support {
namespace {

// Runs the backend to its end (bounded by --lifetime) and gives its exit status.
int RunBackend(const std::string& arguments, const std::string& outputFile) {
  // timeout 30 bounds even a backend that never ends by itself. arguments are inserted unquoted,
  // so callers pass words that are already quoted. Output and errors share one file that the test
  // searches.
  const int status = std::system(("timeout 30 " + ShellQuote(VAULTLIFT_BACKEND_EXECUTABLE) + " " +
                                  arguments + " >" + ShellQuote(outputFile) + " 2>&1")
                                     .c_str());
  // A process ended by a signal gives -1; timeout's own exit status of 124 passes through as an
  // ordinary code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses the certificate folder without checking it; each test asserts first that it is not empty.
std::string CertArguments() {
  const auto& certs = TestCertificateFolder();
  return "--cert " + ShellQuote((certs / "server.pem").string()) + " --key " +
         ShellQuote((certs / "server.key").string());
}

TEST(BackendCommandLineTest, RefusesIncompleteOrUnusableArguments) {
  // Without certificates, every case would fail on loading them instead of on the argument it is
  // meant to test.
  ASSERT_FALSE(TestCertificateFolder().empty());
  TempDir dir;
  // Quoted because RunBackend passes its arguments through the shell.
  const std::string folder = "--folder " + ShellQuote(dir.Child("backend"));
  const std::string credentials = "--user u --password p";
  // Arguments the parser refuses give exit 2 and the usage text; valid arguments naming unusable
  // files give exit 1 and an error.
  const struct {
    const char* name;
    std::string arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {"no folder", CertArguments() + " " + credentials, 2, "Usage:"},
      {"no certificate", folder + " " + credentials, 2, "Usage:"},
      {"no user", folder + " " + CertArguments() + " --password p", 2, "Usage:"},
      {"unknown option", folder + " " + CertArguments() + " " + credentials + " --verbose x", 2,
       "Usage:"},
      {"port out of range", folder + " " + CertArguments() + " " + credentials + " --port 70000", 2,
       "Usage:"},
      {"missing certificate file",
       folder + " --cert " + ShellQuote(dir.Child("none.pem")) + " --key " +
           ShellQuote(dir.Child("none.key")) + " " + credentials,
       1, "cannot load"},
      {"key of another certificate",
       folder + " --cert " + ShellQuote((TestCertificateFolder() / "server.pem").string()) +
           " --key " + ShellQuote((TestCertificateFolder() / "expired.key").string()) + " " +
           credentials,
       1, "cannot load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto output = dir.Child("output.txt");
    // --lifetime 5 bounds a case the backend wrongly accepts; the shell's > overwrites the output
    // file in each round.
    EXPECT_EQ(RunBackend(c.arguments + " --lifetime 5", output), c.exitCode);
    // The streamed output shows what the backend said when the message is missing.
    EXPECT_NE(ReadFileBytes(output).find(c.message), std::string::npos) << ReadFileBytes(output);
  }
}

TEST(BackendCommandLineTest, ListensOnTheGivenPortAndRefusesATakenOne) {
  ASSERT_FALSE(TestCertificateFolder().empty());
  TempDir dir;
  // The port was only free a moment ago; another program binding it first would make the first
  // backend fail.
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::vector<std::string> argv = {VAULTLIFT_BACKEND_EXECUTABLE,
                                         "--folder",
                                         dir.Child("first"),
                                         "--cert",
                                         (TestCertificateFolder() / "server.pem").string(),
                                         "--key",
                                         (TestCertificateFolder() / "server.key").string(),
                                         "--user",
                                         "u",
                                         "--password",
                                         "p",
                                         "--port",
                                         std::to_string(port),
                                         "--lifetime",
                                         "60"};
  // Keeps running through the test, so the second backend meets a port already taken; the
  // destructor stops it.
  ChildProcess first(argv, dir.path() / "first.log");
  ASSERT_TRUE(WaitForFile(dir.path() / "first" / "ready", first, std::chrono::seconds(20)))
      << ReadFileBytes(dir.path() / "first.log");
  // The port is written with a trailing newline, e.g. "40123\n".
  EXPECT_EQ(ReadFileBytes(dir.path() / "first" / "https-port"), std::to_string(port) + "\n");

  // A second backend on the same port cannot listen and says so.
  const auto output = dir.Child("second.txt");
  // Exit 1 rather than 2: the arguments are valid and only the bind fails.
  EXPECT_EQ(RunBackend("--folder " + ShellQuote(dir.Child("second")) + " " + CertArguments() +
                           " --user u --password p --lifetime 5 --port " + std::to_string(port),
                       output),
            1);
  EXPECT_NE(ReadFileBytes(output).find("cannot listen"), std::string::npos);
}

TEST(BackendCommandLineTest, EndsByItselfWhenItsLifetimeIsOver) {
  ASSERT_FALSE(TestCertificateFolder().empty());
  TempDir dir;
  const auto output = dir.Child("output.txt");
  // `timeout 30` would end it with 124; the lifetime of one second ends it first, with 0.
  EXPECT_EQ(RunBackend("--folder " + ShellQuote(dir.Child("backend")) + " " + CertArguments() +
                           " --user u --password p --lifetime 1",
                       output),
            0)
      << ReadFileBytes(output);
  // It took its "ready" marker away when it ended.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "backend" / "https-port"));
  // https-port survives the end, so only the ready marker tells a running backend from an ended
  // one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "backend" / "ready"));
}

}  // namespace
}  // namespace testing_support
