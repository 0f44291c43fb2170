// The folders above a path, held so that none can be moved away or replaced by a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/confined_file.h"
#include "platform/win32/pinned_folders.h"
#include "support/temp_dir.h"

namespace {

using platform::win32::PathRootLength;
using platform::win32::PinnedFolders;
using testing_support::TempDir;

// Root lengths are counted in wide characters. "\\?\UNC\server\share\" counts 4 + 4 + 7 + 6 = 21.
// A bare "\\server" is all root (8). Relative and drive-relative paths such as "C:a.txt" have no
// root (0).
TEST(PinnedFoldersTest, RootsOfEveryPathForm) {
  const struct {
    const wchar_t* path;
    std::size_t root;
  } cases[] = {
      {L"C:\\a\\b.txt", 3},
      {L"c:/a/b.txt", 3},
      {L"\\\\?\\C:\\a\\b.txt", 7},
      {L"\\\\?\\UNC\\server\\share\\a\\b.txt", 21},
      {L"\\\\server\\share\\a\\b.txt", 15},
      {L"\\\\server", 8},
      {L"\\a\\b.txt", 1},
      {L"a\\b.txt", 0},
      {L"C:a.txt", 0},
      {L"", 0},
  };
  for (const auto& c : cases) {
    // The wide path is converted to a narrow string only for the failure message.
    EXPECT_EQ(PathRootLength(c.path), c.root) << std::filesystem::path(c.path).string();
  }
}

// The check ignores case and accepts the "\\?\" prefix. It refuses any folder below the data
// folder, names that merely start alike (ProgramDataX, Vault), another drive, and a UNC form.
TEST(PinnedFoldersTest, JunctionsArePassedOnlyAtOrAboveTheDataFolder) {
  const struct {
    const wchar_t* folder;
    bool passed;
  } cases[] = {
      {L"C:\\ProgramData", true},
      {L"c:\\programdata\\brelmor", true},
      {L"\\\\?\\C:\\ProgramData\\Brelmor\\Vaultlift", true},
      {L"C:\\ProgramData\\Brelmor\\Vaultlift\\Upload", false},
      {L"C:\\ProgramData\\Brelmor\\Vault", false},
      {L"C:\\ProgramDataX", false},
      {L"D:\\ProgramData", false},
      {L"\\\\?\\UNC\\C:\\ProgramData", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::win32::IsDataFolderOrAbove(c.folder), c.passed)
        << std::filesystem::path(c.folder).string();
  }
}

// Pin takes a file path that need not exist yet: the file is created only after Pin returned 0.
// While the pins are held, neither folder above it can be renamed or removed.
TEST(PinnedFoldersTest, APinnedFolderCannotBeMovedAwayUntilReleased) {
  TempDir dir;
  const std::filesystem::path outer = dir.path() / "outer";
  std::filesystem::create_directories(outer / "inner");
  const std::wstring file = (outer / "inner" / "file.bin").wstring();
  {
    PinnedFolders folders;
    ASSERT_EQ(folders.Pin(file), 0u);
    for (const auto& folder : {outer, outer / "inner"}) {
      const std::wstring moved = folder.wstring() + L".moved";
      EXPECT_FALSE(::MoveFileW(folder.wstring().c_str(), moved.c_str())) << folder.string();
      EXPECT_FALSE(::RemoveDirectoryW(folder.wstring().c_str())) << folder.string();
    }
    // Entries inside the pinned folders can still be made.
    platform::File created;
    // Creating the file through the confined call shows that pinning leaves the folders' contents
    // writable.
    ASSERT_EQ(platform::CreateConfinedFile(
                  std::filesystem::path(file).string(), platform::FileAccess::kWrite,
                  platform::FileDisposition::kCreateNew, platform::kShareNone, 0, created),
              0u);
  }
  // Both the pins and the created file go out of scope at the closing brace, and only then does
  // the rename succeed.
  const std::filesystem::path moved = dir.path() / "outer.moved";
  EXPECT_TRUE(::MoveFileW(outer.wstring().c_str(), moved.wstring().c_str()));
  // The file turns up under the moved folder, so it was created in the real folder on the path.
  EXPECT_TRUE(std::filesystem::exists(moved / "inner" / "file.bin"));
}

TEST(PinnedFoldersTest, MissingFoldersAndFilesOnThePathAreNoFolders) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  testing_support::WriteFileBytes(dir.path() / "a" / "plain", "x");
  PinnedFolders folders;
  // A missing folder and a plain file used as a folder both give kErrorPathNotFound; only a
  // missing last component is accepted.
  EXPECT_EQ(folders.Pin((dir.path() / "missing" / "f").wstring()), platform::kErrorPathNotFound);
  EXPECT_EQ(folders.Pin((dir.path() / "a" / "plain" / "f").wstring()),
            platform::kErrorPathNotFound);
  EXPECT_EQ(folders.Pin((dir.path() / "a" / "f").wstring()), 0u);
}

TEST(PinnedFoldersTest, ALinkOnThePathStopsTheCall) {
  TempDir dir;
  const std::filesystem::path outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(dir.path() / "dest");
  const std::filesystem::path link = dir.path() / "dest" / "link";
  // Creating a symbolic link can fail without the needed privilege or developer mode, and then the
  // test is skipped.
  if (!::CreateSymbolicLinkW(
          link.wstring().c_str(), outside.wstring().c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic links here: " << ::GetLastError();
  }
  DWORD attributes = ::GetFileAttributesW(link.wstring().c_str());
  // The refusal depends on the link being seen as a reparse point, so a host that does not report
  // it that way skips the test.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "links are not reported as reparse points here: " << attributes;
  }
  const std::string through = (link / "file.bin").string();
  platform::File file;
  EXPECT_EQ(platform::CreateConfinedFile(through, platform::FileAccess::kWrite,
                                         platform::FileDisposition::kCreateNew,
                                         platform::kShareNone, 0, file),
            platform::kErrorCantResolveFilename);
  EXPECT_EQ(platform::MakeConfinedDirectory((link / "made").string()),
            platform::kErrorCantResolveFilename);
  // The link's target stays empty, so neither call wrote anything through the link.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

}  // namespace
