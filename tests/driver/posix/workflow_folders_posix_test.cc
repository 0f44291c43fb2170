#include <gtest/gtest.h>

#include <filesystem>

#include "driver/workflow_fixture.h"
#include "driver/workflows.h"

namespace {

namespace fs = std::filesystem;

class WorkflowFoldersPosixTest : public driver_testing::WorkflowFixture {};

// The folders the workflows make hold restored malware: only their owner may enter them.
TEST_F(WorkflowFoldersPosixTest, FoldersArePrivateToTheirOwner) {
  WriteStore(1);
  options_.noUpload = true;
  ASSERT_TRUE(driver::RunUploadWorkflow(options_));
  options_.segregate = true;
  ASSERT_TRUE(driver::RunSegregateWorkflow(options_));
  for (const std::string& folder : {UploadFolder(), ExtractedFolder()}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

}  // namespace
