#include "package/parent_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveTrailingParentStepsTest, DropsEachTrailingParentStepWithTheNameBeforeIt) {
  struct Case {
    const char* folder;
    const char* resolved;
  };
  // Every trailing '..' needs a plain name or the path is returned unchanged, so '/x/../..' keeps
  // both; only the final run counts, so '/data/../x/..' becomes '/data/..', and emptying a
  // relative path gives '.'.
  const Case cases[] = {
      {"/var/lib/vaultlift/Upload/vlift_0a1b2c3d4e5f_2024-9-3_7-5-9/..",
       "/var/lib/vaultlift/Upload"},
      {"C:\\ProgramData\\Brelmor\\Vaultlift\\Upload\\vlift_x\\..",
       "C:\\ProgramData\\Brelmor\\Vaultlift\\Upload"},
      {"/data/Upload/vlift_x\\..", "/data/Upload"},  // the Windows separator too
      {"\\\\?\\C:\\long\\vlift_x\\..", "\\\\?\\C:\\long"},
      {"/a/b/c/../..", "/a"},
      {"/x/..", "/"},
      {"C:\\x\\..", "C:\\"},
      {"staging/..", "."},
      {"a/b/../..", "."},
      {"C:\\x\\y\\..\\..", "C:\\"},
      // Nothing to resolve.
      {"/data/Upload", "/data/Upload"},
      {"/data/Upload/", "/data/Upload/"},
      {"/data/x..", "/data/x.."},
      {"/data/...", "/data/..."},
      {"..", ".."},
      // A ".." with no plain name before it stays.
      {"/..", "/.."},
      {"C:\\..", "C:\\.."},
      {"C:..", "C:.."},
      {"../..", "../.."},
      {"/x/../..", "/x/../.."},  // above the root
      {"x/../..", "x/../.."},    // above the working folder
      {"/data/../x/..", "/data/.."},
      {"/data/./..", "/data/./.."},
      {"/data//..", "/data//.."},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(package::ResolveTrailingParentSteps(c.folder), c.resolved) << c.folder;
  }
}

}  // namespace
