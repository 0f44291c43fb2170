// FIFOs, sockets and devices in place of a file. Their paths come from the index, so a damaged
// index can name one: opening a FIFO for reading would wait for a writer forever, and a run must
// never stop on it. Each is refused at once with ERROR_CANT_ACCESS_FILE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "platform/compound_file.h"
#include "platform/file.h"
#include "platform/stream_file.h"
#include "support/posix/process_checks.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReturnsWithin;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Five seconds is the budget for one open. A call that takes longer counts as blocked, because
// every refusal here should come back at once.
constexpr auto kDeadline = std::chrono::seconds(5);

// The order of these kinds must match the names in CaseName, which indexes its table by the enum
// value.
enum class Special { kFifo, kSocket, kDevice };

// Makes the special file in `dir`; false when this host cannot.
bool MakeSpecial(Special kind, const TempDir& dir, std::string& path) {
  switch (kind) {
    case Special::kFifo:
      // The FIFO gets an ordinary archive-like name, so its kind cannot be told from the name;
      // only the open can find out.
      path = dir.Child("backup.zip");
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Special::kSocket: {
      path = dir.Child("sock");
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path must hold the path together with its terminating NUL. A longer temporary path
      // cannot be bound, so the case is skipped instead of failing.
      if (path.size() >= sizeof address.sun_path) return false;
      // The size plus one copies the NUL as well.
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);  // the name stays behind
      return bound;
    }
    // /dev/null stands in for a device; it exists on POSIX hosts, so nothing is created.
    case Special::kDevice:
      path = "/dev/null";
      return true;
  }
  // This is reached only for a value outside the three enumerators, which cannot be made.
  return false;
}

// The name appears in test names through PrintTo and CaseName. The open callback returns the Win32
// error of one way of opening a path.
struct Opener {
  const char* name;
  std::function<platform::Win32Error(const std::string& path)> open;
};

// Each call checks that the File reports itself open exactly when the error is success. A refused
// open must therefore leave no half-open handle behind.
platform::Win32Error OpenWith(const std::string& path, platform::FileAccess access,
                              platform::FileDisposition disposition) {
  platform::File file;
  const platform::Win32Error error =
      platform::OpenFile(path, access, disposition, platform::kShareRead, file);
  EXPECT_EQ(file.IsOpen(), error == platform::kErrorSuccess);
  return error;
}

// Seven ways in: four OpenFile access and disposition pairs, appending, the stream file and the
// compound file. All of them must refuse the same way.
const Opener kOpeners[] = {
    {"ReadExisting",
     [](const std::string& path) {
       return OpenWith(path, platform::FileAccess::kRead, platform::FileDisposition::kOpenExisting);
     }},
    {"WriteExisting",
     [](const std::string& path) {
       return OpenWith(path, platform::FileAccess::kWrite,
                       platform::FileDisposition::kOpenExisting);
     }},
    {"ReadWriteAlways",
     [](const std::string& path) {
       return OpenWith(path, platform::FileAccess::kReadWrite,
                       platform::FileDisposition::kOpenAlways);
     }},
    {"CreateAlways",
     [](const std::string& path) {
       return OpenWith(path, platform::FileAccess::kWrite,
                       platform::FileDisposition::kCreateAlways);
     }},
    {"Append",
     [](const std::string& path) {
       // OpenForAppend takes no access or disposition, so it cannot go through OpenWith and does
       // not get its open-state check.
       platform::File file;
       return platform::OpenForAppend(path, file);
     }},
    {"StreamFile",
     [](const std::string& path) {
       platform::StreamFile file;
       const platform::Win32Error error = file.Open(path);
       EXPECT_EQ(file.IsOpen(), error == platform::kErrorSuccess);
       return error;
     }},
    {"CompoundFile",
     [](const std::string& path) {
       std::unique_ptr<platform::CompoundFile> file;
       const platform::Win32Error error = platform::OpenCompoundFile(path, file);
       // The compound file comes back as an owning pointer, so being open means the pointer is
       // non-null.
       EXPECT_EQ(static_cast<bool>(file), error == platform::kErrorSuccess);
       return error;
     }},
};

// gtest calls this overload to print an Opener parameter, so failure messages show the opener's
// name and not raw bytes.
void PrintTo(const Opener& opener, std::ostream* out) { *out << opener.name; }

class SpecialFileTest : public testing::TestWithParam<std::tuple<Special, Opener>> {};

TEST_P(SpecialFileTest, IsRefusedAtOnce) {
  const auto& [kind, opener] = GetParam();
  TempDir dir;
  std::string path;
  // A host that cannot make the file, such as one where the socket path is too long, skips the
  // case instead of failing.
  if (!MakeSpecial(kind, dir, path)) GTEST_SKIP() << "this host cannot make the file";
  // The error starts as success, so a case passes only when the opener itself returned
  // kErrorCantAccessFile within the deadline.
  platform::Win32Error error = platform::kErrorSuccess;
  EXPECT_TRUE(ReturnsWithin(kDeadline, [&] { error = opener.open(path); }))
      << "the open blocked on " << path;
  EXPECT_EQ(error, platform::kErrorCantAccessFile);
}

using SpecialCase = std::tuple<Special, Opener>;

// A case name joins the kind and the opener, for example Fifo with ReadExisting gives
// FifoReadExisting.
std::string CaseName(const testing::TestParamInfo<SpecialCase>& info) {
  const char* kinds[] = {"Fifo", "Socket", "Device"};
  return std::string(kinds[static_cast<int>(std::get<0>(info.param))]) +
         std::get<1>(info.param).name;
}

// The cross product gives 3 × 7 = 21 cases.
INSTANTIATE_TEST_SUITE_P(Openers, SpecialFileTest,
                         testing::Combine(testing::Values(Special::kFifo, Special::kSocket,
                                                          Special::kDevice),
                                          testing::ValuesIn(kOpeners)),
                         CaseName);

// The flags of this process's descriptor open on `path` ("flags:" of /proc/self/fdinfo, octal),
// or -1 when none is.
long DescriptorFlags(const std::filesystem::path& path) {
  // Errors are not reported; a path that cannot be resolved simply matches no descriptor.
  std::error_code ignored;
  const std::filesystem::path target = std::filesystem::canonical(path, ignored);
  // Each entry in /proc/self/fd is a link to what one open descriptor refers to, named by the
  // descriptor number. That number also names its fdinfo file.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string field;
    std::string value;
    // fdinfo is read as field and value pairs, such as "pos:" followed by its number. Only
    // "flags:" is wanted, and its value is octal, hence base 8.
    while (info >> field >> value) {
      if (field == "flags:") return std::strtol(value.c_str(), nullptr, 8);
    }
  }
  return -1;
}

// The open does not block, and what it hands on blocks again as a file descriptor normally does.
TEST(SpecialFileTest, RegularFilesAreHandedOnBlocking) {
  TempDir dir;
  WriteFileBytes(dir.path() / "plain.bin", "bytes");
  platform::File file;
  ASSERT_EQ(
      platform::OpenFile(dir.Child("plain.bin"), platform::FileAccess::kReadWrite,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead, file),
      platform::kErrorSuccess);
  const long fileFlags = DescriptorFlags(dir.path() / "plain.bin");
  ASSERT_NE(fileFlags, -1);
  // The descriptor handed on must be blocking again: O_NONBLOCK must be clear.
  EXPECT_EQ(fileFlags & O_NONBLOCK, 0);
  // Closing here leaves the stream's descriptor as the only one on plain.bin, so the next lookup
  // cannot find this one instead.
  file.Close();

  platform::StreamFile stream;
  ASSERT_EQ(stream.Open(dir.Child("plain.bin")), platform::kErrorSuccess);
  const long streamFlags = DescriptorFlags(dir.path() / "plain.bin");
  ASSERT_NE(streamFlags, -1);
  EXPECT_EQ(streamFlags & O_NONBLOCK, 0);

  // The compound file is written first so that there is something valid to open.
  ASSERT_EQ(platform::WriteCompoundFile(dir.Child("item.bup"), {{"Details", "x"}}),
            platform::kErrorSuccess);
  std::unique_ptr<platform::CompoundFile> compound;
  ASSERT_EQ(platform::OpenCompoundFile(dir.Child("item.bup"), compound), platform::kErrorSuccess);
  const long compoundFlags = DescriptorFlags(dir.path() / "item.bup");
  ASSERT_NE(compoundFlags, -1);
  EXPECT_EQ(compoundFlags & O_NONBLOCK, 0);
}

// Folders keep their answers: refused as a file (as Windows does), opened by the stream file.
TEST(SpecialFileTest, FoldersKeepTheirAnswers) {
  TempDir dir;
  platform::File file;
  // Child("") names the temporary folder itself.
  EXPECT_EQ(
      platform::OpenFile(dir.Child(""), platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead, file),
      platform::kErrorAccessDenied);
  std::unique_ptr<platform::CompoundFile> compound;
  EXPECT_EQ(platform::OpenCompoundFile(dir.Child(""), compound), platform::kErrorAccessDenied);
  platform::StreamFile stream;
  // The stream file, unlike File and CompoundFile, opens a folder successfully.
  EXPECT_EQ(stream.Open(dir.Child("")), platform::kErrorSuccess);
}

}  // namespace
