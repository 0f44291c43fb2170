/*
 * Creates uniquely named test folders under one root and removes them with their contents; also
 * converts UTF-8 text to paths and reads or writes whole files.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {
namespace {

std::filesystem::path TempRoot() {
  // ctest points this at the build folder; by hand, the system's temporary folder serves.
  if (const char* root = std::getenv("VAULTLIFT_TEST_TMP"); root != nullptr && *root != '\0') {
    return std::filesystem::path(root);
  }
  return std::filesystem::temp_directory_path() / "vaultlift-tests";
}

}  // namespace

TempDir::TempDir() {
  // Makes names unique within the process even within one clock tick, e.g. t123456_0 and
  // t123456_1; the steady-clock stamp separates processes sharing the root.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::ostringstream name;
  name << "t" << stamp << "_" << counter++;
  // Absolute and with the host's separators, so that the long-path forms can be put in front.
  path_ = std::filesystem::absolute(TempRoot() / name.str()).make_preferred();
  // Throws when the folder cannot be made, so a constructed TempDir has its folder.
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restores owner access to the folder itself first, so a test that removed it does not stop
  // remove_all; errors are swallowed because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Child(const std::string& name) const {
  const auto text =
      (path_ / std::filesystem::path(std::u8string(name.begin(), name.end()))).u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // trunc drops any earlier content; a failed open or write is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace testing_support
