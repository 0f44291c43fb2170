// The walk over a destination's folders, with the answers of a table in place of the disk, so
// that junctions, links and the Windows machine, device and drive forms can be met on either host.
#include <gtest/gtest.h>

#include <map>

#include "platform/locations.h"
#include "quarantine/backup/link_walk.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace quarantine {
namespace {

using platform::PathEntry;
using platform::Win32Error;

// True on hosts whose separator is a backslash. It picks the Windows path forms in HostPath and in
// the expected lists, and it lets the Windows-only cases run or be skipped.
const bool kWindowsHost = platform::kHostPathSeparator == '\\';

// Folders answer as plain folders unless the table says otherwise.
class FakeDisk {
 public:
  // What the fake disk says about one path. The default is a readable plain folder with no reparse
  // tag, which is also what every path missing from the table gets.
  struct Answer {
    // The code the attributes query returns. When it is nonzero, the caller's attributes are left
    // as they were.
    Win32Error error = 0;
    std::uint32_t attributes = platform::kFileAttributeDirectory;
    std::uint32_t tag = 0;
    // The code the entry lookup returns. A nonzero value makes the lookup fail before it fills the
    // entry.
    Win32Error findError = 0;
  };
  // Keys are matched byte for byte, with no case folding or separator change, so a key must be
  // spelled exactly as the walk builds the path.
  std::map<std::string, Answer> answers;
  // Only attribute queries are recorded, in the order asked, so tests can count and order the
  // folders the walk examined.
  std::vector<std::string> asked;

  // Both callbacks capture this, so the FakeDisk must outlive every walk given these queries.
  LinkWalkQueries Queries() {
    return {[this](const std::string& path, std::uint32_t& attributes) {
              asked.push_back(path);
              const Answer answer = Find(path);
              if (answer.error == 0) attributes = answer.attributes;
              return answer.error;
            },
            [this](const std::string& path, PathEntry& entry) {
              const Answer answer = Find(path);
              if (answer.findError != 0) return answer.findError;
              // The entry name is the text after the last separator, with both slashes counting on
              // Windows: "C:\stage\dest" gives "dest", the name the walk's log lines use.
              entry.name = path.substr(path.find_last_of(kWindowsHost ? "\\/" : "/") + 1);
              entry.attributes = answer.attributes;
              entry.reparseTag = answer.tag;
              return Win32Error{0};
            }};
  }

 private:
  Answer Find(const std::string& path) const {
    const auto found = answers.find(path);
    // An unlisted path answers as the default Answer, a plain readable folder.
    return found == answers.end() ? Answer{} : found->second;
  }
};

// The host's form of an absolute path made of `parts`.
std::string HostPath(std::initializer_list<const char*> parts) {
  // Windows paths get a drive, so HostPath({"stage", "dest"}) is "C:\stage\dest" there and
  // "/stage/dest" elsewhere.
  std::string path = kWindowsHost ? "C:" : "";
  for (const char* part : parts) path += platform::kHostPathSeparator + std::string(part);
  return path;
}

// The log comes from LogFixture. Tests that call SetUp again rely on it to start a fresh log,
// while disk_ keeps whatever answers it already has.
class LinkWalkTest : public testing_support::LogFixture {
 protected:
  FakeDisk disk_;
};

// The walk starts at the file's folder and climbs one level at a time. On Windows it ends by
// asking the drive "C:"; elsewhere it stops before the bare root.
TEST_F(LinkWalkTest, PlainFoldersUpToTheRootHaveNoLinks) {
  EXPECT_FALSE(DestinationHasLinks(HostPath({"stage", "dest", "file.exe"}), disk_.Queries()));
  const std::vector<std::string> expected =
      kWindowsHost ? std::vector<std::string>{"C:\\stage\\dest", "C:\\stage", "C:"}
                   : std::vector<std::string>{"/stage/dest", "/stage"};
  EXPECT_EQ(disk_.asked, expected);
  EXPECT_TRUE(LoggedMessages().empty());
}

// A mount-point (junction) tag is logged and passed over, and the walk goes on. A symlink tag
// makes the walk report links.
TEST_F(LinkWalkTest, JunctionIsPassedSymbolicLinkIsNot) {
  const std::string junction = HostPath({"stage"});
  disk_.answers[junction] = {0, platform::kFileAttributeReparsePoint,
                             platform::kReparseTagMountPoint};
  EXPECT_FALSE(DestinationHasLinks(HostPath({"stage", "dest", "file.exe"}), disk_.Queries()));
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{
                junction + " has a reparse flag set",
                "Even though  stage had reparse flag, it was not a symbolic link"}));

  // disk_ still answers "stage" as a junction, but the walk meets the link at stage/dest first and
  // stops there, so only the link's two lines are logged.
  SetUp();
  const std::string link = HostPath({"stage", "dest"});
  disk_.answers[link] = {0,
                         platform::kFileAttributeReparsePoint | platform::kFileAttributeDirectory,
                         platform::kReparseTagSymlink};
  EXPECT_TRUE(DestinationHasLinks(HostPath({"stage", "dest", "file.exe"}), disk_.Queries()));
  EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{link + " has a reparse flag set",
                                                        "Symbolic link found for dest"}));
}

// The attributes say reparse point, but the entry lookup fails with 5. The walk then gives up at
// once: false, after asking a single folder.
TEST_F(LinkWalkTest, ReparsePointWhoseEntryCannotBeFoundEndsTheWalk) {
  disk_.answers[HostPath({"stage", "dest"})] = {0, platform::kFileAttributeReparsePoint,
                                                platform::kReparseTagSymlink, 5};
  EXPECT_FALSE(DestinationHasLinks(HostPath({"stage", "dest", "file.exe"}), disk_.Queries()));
  EXPECT_EQ(disk_.asked.size(), 1u);
}

// A folder whose attributes cannot be read counts as having links, and nothing above it is asked.
// The log shows the access-denied code as 5.
TEST_F(LinkWalkTest, FolderThatCannotBeExaminedRefuses) {
  const std::string locked = HostPath({"locked"});
  disk_.answers[locked] = {platform::kErrorAccessDenied};
  EXPECT_TRUE(DestinationHasLinks(HostPath({"locked", "dest", "file.exe"}), disk_.Queries()));
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Failed to read attributes of " + locked + ". Error: 5"});
}

// A name with no separator has no folder part, so nothing is queried.
TEST_F(LinkWalkTest, ABareNameHasNothingToWalk) {
  EXPECT_FALSE(DestinationHasLinks("file.exe", disk_.Queries()));
  EXPECT_TRUE(disk_.asked.empty());
}

// The Windows path forms: split at backslashes, which only Windows hosts take as separators.
struct WindowsFormCase {
  // The Windows-form path handed to the walk.
  const char* destination;
  // The table for this case, replacing the whole fake disk.
  std::map<std::string, FakeDisk::Answer> answers;
  // The result DestinationHasLinks must give.
  bool hasLinks;
  // The exact log lines, in order.
  std::vector<std::string> log;
};

// Failing reads of a machine name (\\srv, \\?\UNC\srv, \\?\srv) or of a device (\\.\C:) are let
// through. After \\?\C: fails, the bare drive is asked next: C: answers as a plain folder, while
// Q: fails with 15 and so yields links. An unreadable ordinary folder yields links.
TEST_F(LinkWalkTest, MachineDeviceAndDriveFormsOnWindows) {
  if (!kWindowsHost) GTEST_SKIP() << "these forms are split at backslashes on Windows hosts only";
  // Error 53 is what each case's head component returns.
  const FakeDisk::Answer unreadable{53};
  const std::string machine = ". Because it was a machine name, restore is OK to continue";
  const WindowsFormCase cases[] = {
      {"\\\\srv\\share\\dest\\f",
       {{"\\\\srv", unreadable}},
       false,
       {"Failed to read attributes of \\\\srv. Error: 53",
        "Failed to read attributes of \\\\srv" + machine}},
      {"\\\\?\\UNC\\srv\\share\\dest\\f",
       {{"\\\\?\\UNC\\srv", unreadable}},
       false,
       {"Failed to read attributes of \\\\?\\UNC\\srv. Error: 53",
        "Failed to read attributes of \\\\?\\UNC\\srv" + machine}},
      {"\\\\?\\srv\\dest\\f",
       {{"\\\\?\\srv", unreadable}},
       false,
       {"Failed to read attributes of \\\\?\\srv. Error: 53",
        "Failed to read attributes of \\\\?\\srv" + machine}},
      {"\\\\?\\C:\\dest\\f",
       {{"\\\\?\\C:", unreadable}},
       false,
       {"Failed to read attributes of \\\\?\\C:. Error: 53",
        "Failed to read attributes of C:. Because it is drive letter prefixed with \\\\?\\ , okay "
        "to restore at this point"}},
      {"\\\\?\\Q:\\dest\\f",
       {{"\\\\?\\Q:", unreadable}, {"Q:", {15}}},
       true,
       {"Failed to read attributes of \\\\?\\Q:. Error: 53",
        "Failed to read attributes of Q:. Because it is drive letter prefixed with \\\\?\\ , okay "
        "to restore at this point",
        "Failed to read attributes of Q:. Error: 15"}},
      {"\\\\.\\C:\\dest\\f",
       {{"\\\\.\\C:", unreadable}},
       false,
       {"Failed to read attributes of \\\\.\\C:. Error: 53",
        "Failed to read attributes of \\\\.\\C:. Because it was a device name, restore is OK to "
        "continue"}},
      {"C:\\gone\\dest\\f",
       {{"C:\\gone\\dest", {3}}},
       true,
       {"Failed to read attributes of C:\\gone\\dest. Error: 3"}},
      {"\\dest\\f", {}, false, {}},  // a rooted path ends at its root
  };
  // Each case resets the log through SetUp and replaces the table whole, so no answer leaks from
  // one case into the next.
  for (const WindowsFormCase& c : cases) {
    SCOPED_TRACE(c.destination);
    SetUp();
    disk_.answers = c.answers;
    EXPECT_EQ(DestinationHasLinks(c.destination, disk_.Queries()), c.hasLinks);
    EXPECT_EQ(LoggedMessages(), c.log);
  }
}

// Without queries, the walk reads the real disk, here the ancestors of a fresh temporary folder.
TEST_F(LinkWalkTest, RealFoldersOfATemporaryFolderHaveNoLinks) {
  testing_support::TempDir dir;
  EXPECT_FALSE(DestinationHasLinks(dir.Child("file.exe")));
  EXPECT_TRUE(LoggedMessages().empty());
}

}  // namespace
}  // namespace quarantine
