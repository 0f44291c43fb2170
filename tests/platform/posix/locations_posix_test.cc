#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

// Restores $STATE_DIRECTORY when the test ends.
class StateDirectoryGuard {
 public:
  StateDirectoryGuard() {
    if (const char* value = std::getenv("STATE_DIRECTORY")) saved_ = value, had_ = true;
  }
  ~StateDirectoryGuard() {
    if (had_) {
      ::setenv("STATE_DIRECTORY", saved_.c_str(), 1);
    } else {
      ::unsetenv("STATE_DIRECTORY");
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(LocationsPosixTest, DataFolderFollowsStateDirectory) {
  StateDirectoryGuard guard;
  const struct {
    const char* value;  // null: unset
    const char* folder;
  } cases[] = {
      {nullptr, "/var/lib/vaultlift"},        {"", "/var/lib/vaultlift"},
      {"/srv/state", "/srv/state"},           {"/srv/first:/srv/second", "/srv/first"},
      {":/srv/second", "/var/lib/vaultlift"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv("STATE_DIRECTORY", c.value, 1);
    } else {
      ::unsetenv("STATE_DIRECTORY");
    }
    EXPECT_EQ(platform::DefaultDataFolder(), c.folder);
  }
  EXPECT_EQ(platform::DefaultQuarantineFolder(), "/var/lib/brelmor/quarantine");
}

TEST(MakeDirectoryPosixTest, FolderIsPrivateToItsOwner) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("private");
  ASSERT_EQ(platform::MakeDirectory(folder), platform::kErrorSuccess);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
