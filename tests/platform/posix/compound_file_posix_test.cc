// libgsf reports damaged compound files through GLib's log as well as through its results. The
// program writes nothing to the console, so none of it may reach standard error.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

// Sends standard error to a file while it lives; Text() says what was written meanwhile.
class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    std::FILE* sink = std::fopen(file_.c_str(), "wb");
    if (sink != nullptr) {
      ::dup2(::fileno(sink), STDERR_FILENO);
      std::fclose(sink);
    }
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFileBytes(file_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::filesystem::path file_;
  int saved_ = -1;
};

// A compound file whose header puts the mini-stream allocation table far past the end of the
// file: libgsf opens it, then warns on every look at a small stream.
std::string WriteDamagedCompoundFile(const TempDir& dir) {
  const std::string path = dir.Child("damaged.bup");
  EXPECT_EQ(platform::WriteCompoundFile(path, {{"Details", "[Details]\r\nNumberOfFiles=0\r\n"}}),
            platform::kErrorSuccess);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(0x3C);  // the first sector of the mini-stream allocation table
  file.write("\x00\x2B\x00\x00", 4);
  return path;
}

TEST(CompoundFilePosixTest, ADamagedFileWritesNothingToStandardError) {
  TempDir dir;
  const std::string path = WriteDamagedCompoundFile(dir);
  StderrCapture capture(dir.path() / "stderr.txt");
  std::unique_ptr<platform::CompoundFile> file;
  platform::Win32Error opened = platform::OpenCompoundFile(path, file);
  platform::Win32Error streamOpened = platform::kErrorSuccess;
  platform::Win32Error listed = platform::kErrorSuccess;
  if (file) {
    std::unique_ptr<platform::CompoundStream> stream;
    streamOpened = file->OpenStream("Details", stream);
    std::vector<std::string> names;
    listed = file->StreamNames(names);
  }
  const std::string written = capture.Text();
  // The damage shows in the results...
  EXPECT_TRUE(opened != platform::kErrorSuccess || streamOpened != platform::kErrorSuccess ||
              listed != platform::kErrorSuccess);
  // ...and nowhere else.
  EXPECT_EQ(written, "");
}

// Whatever the log domain and level (short of a fatal error), GLib's messages go nowhere once
// libgsf is in use.
TEST(CompoundFilePosixTest, NoGLibMessageReachesStandardError) {
  TempDir dir;
  std::unique_ptr<platform::CompoundFile> file;
  EXPECT_NE(platform::OpenCompoundFile(dir.Child("missing.bup"), file), platform::kErrorSuccess);
  StderrCapture capture(dir.path() / "stderr.txt");
  g_log(nullptr, G_LOG_LEVEL_WARNING, "a warning without a domain");
  g_log("libgsf:msole", G_LOG_LEVEL_WARNING, "a warning of the domain libgsf handles");
  g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "a critical message of another domain");
  g_log("GLib", G_LOG_LEVEL_MESSAGE, "a message");
  g_log_structured("Other", G_LOG_LEVEL_WARNING, "MESSAGE", "a structured warning");
  EXPECT_EQ(capture.Text(), "");
}

}  // namespace
