/*
 * Tests driver::RunVaultlift, the step from command-line arguments to an exit code, with every
 * machine-facing dependency replaced. The fixture's lambdas record what the run asks for into
 * steps_, createdFolders_, ran_ and seen_, and answer with fixture fields the test sets before
 * calling Run. The cases cover several rules. Help and version answer first. The data folder is
 * made and then resolved, and the workflow receives the resolved path. A non-administrator gets
 * one line. Parse and validation failures end the run with exit code 1. The chosen workflow's
 * result becomes exit code 0 or 1.
 */
#include "driver/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/locations.h"
#include "platform/real_path.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using driver::RunOptions;

// A run with the machine replaced: the data folder answer, the administrator answer and the two
// workflows are the test's own.
class RunSequenceTest : public testing_support::LogFixture {
 protected:
  // Each lambda captures this and reads the fixture fields at call time, so a test changes an
  // answer just by setting a field before Run.
  RunSequenceTest() {
    dependencies_.makeDirectory = [this](const std::string& path) {
      createdFolders_.push_back(path);
      steps_.push_back("make " + path);
      return makeDirectoryResult_;
    };
    // On success, resolved becomes realPathAnswer_, or the input path when that is empty. On
    // error, resolved is left as it was.
    dependencies_.realPath = [this](const std::string& path, std::string& resolved) {
      steps_.push_back("resolve " + path);
      if (realPathError_ == platform::kErrorSuccess) {
        resolved = realPathAnswer_.empty() ? path : realPathAnswer_;
      }
      return realPathError_;
    };
    dependencies_.callerIsAdministrator = [this] { return isAdministrator_; };
    dependencies_.uploadWorkflow = [this](const RunOptions& options) {
      ran_ += "upload";
      seen_ = options;
      return workflowResult_;
    };
    dependencies_.segregateWorkflow = [this](const RunOptions& options) {
      ran_ += "segregate";
      seen_ = options;
      return workflowResult_;
    };
    // Help and version text goes to output_, where the tests read it.
    dependencies_.standardOutput = &output_;
  }

  // Prepends the program name, so tests pass only the options.
  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "vaultlift");
    return driver::RunVaultlift(arguments, dependencies_);
  }

  driver::RunDependencies dependencies_;
  // By default the data folder already exists, which DataFolderResults shows the run treats as
  // success.
  platform::Win32Error makeDirectoryResult_ = platform::kErrorAlreadyExists;
  bool isAdministrator_ = true;
  bool workflowResult_ = true;
  std::vector<std::string> createdFolders_;
  std::vector<std::string> steps_;
  std::string realPathAnswer_;  // empty: the path itself
  platform::Win32Error realPathError_ = platform::kErrorSuccess;
  std::string ran_;
  RunOptions seen_;
  std::ostringstream output_;
};

// The data folder is made even though the run stops at the missing email, and no workflow runs.
TEST_F(RunSequenceTest, NoArgumentsStopAtTheMissingEmail) {
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{
                "Starting Vaultlift.exe utility",
                "Email ID is missing in command-line options, stopping tool execution"}));
  EXPECT_EQ(createdFolders_, std::vector<std::string>{platform::DefaultDataFolder()});
  EXPECT_EQ(ran_, "");
}

TEST_F(RunSequenceTest, DataFolderResults) {
  const struct {
    platform::Win32Error result;
    int exitCode;
    bool logs;
  } cases[] = {
      {platform::kErrorSuccess, 0, true},       {platform::kErrorAlreadyExists, 0, true},
      {platform::kErrorPathNotFound, 1, false}, {platform::kErrorAccessDenied, 1, false},
      {platform::kErrorFileExists, 1, false},
  };
  // SetUp is LogFixture's and does not reset this fixture's fields, so ran_ is cleared by hand for
  // each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    SetUp();
    ran_.clear();
    makeDirectoryResult_ = c.result;
    // Success or already-exists gives exit 0 and the upload workflow. Any other result gives exit
    // 1 with nothing logged.
    EXPECT_EQ(Run({"--Email=x"}), c.exitCode);
    EXPECT_EQ(LoggedMessages().empty(), !c.logs);
    EXPECT_EQ(ran_, c.logs ? "upload" : "");
  }
}

TEST_F(RunSequenceTest, DataFolderIsResolvedOnceAfterItIsMade) {
  realPathAnswer_ = platform::JoinHostPath(platform::DefaultDataFolder(), "resolved");
  EXPECT_EQ(Run({"--Email=x"}), 0);
  // The data folder is made and then resolved, each once, and the workflow is handed the resolved
  // path.
  EXPECT_EQ(steps_, (std::vector<std::string>{"make " + platform::DefaultDataFolder(),
                                              "resolve " + platform::DefaultDataFolder()}));
  EXPECT_EQ(seen_.dataFolder, realPathAnswer_);
}

TEST_F(RunSequenceTest, UnresolvableDataFolderEndsTheRunBeforeAnythingIsLogged) {
  realPathError_ = platform::kErrorAccessDenied;
  // A resolution failure ends the run with exit 1 before the start message is logged.
  EXPECT_EQ(Run({"--Email=x"}), 1);
  EXPECT_TRUE(LoggedMessages().empty());
  EXPECT_EQ(ran_, "");
}

TEST_F(RunSequenceTest, DataFolderNotMadeIsNotResolved) {
  makeDirectoryResult_ = platform::kErrorAccessDenied;
  EXPECT_EQ(Run({"--Email=x"}), 1);
  // When making the folder fails, resolution is never attempted.
  EXPECT_EQ(steps_, std::vector<std::string>{"make " + platform::DefaultDataFolder()});
}

// The real resolver on a data folder that the distribution reaches through a link of its own
// (POSIX hosts, where $STATE_DIRECTORY names the data folder).
TEST_F(RunSequenceTest, DataFolderBehindALinkReachesTheWorkflowResolved) {
  if (platform::kHostPathSeparator != '/') GTEST_SKIP() << "the data folder is fixed on Windows";
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "real" / "lib" / "vaultlift");
  std::filesystem::create_directory_symlink(dir.path() / "real" / "lib", dir.path() / "lib");
  const std::string previous = platform::DefaultDataFolder();
  // POSIX putenv keeps the pointer it is given, so the text must outlive the call, and a static
  // string does.
  static std::string variable;  // putenv keeps the text itself
  variable = "STATE_DIRECTORY=" + dir.Child("lib/vaultlift");
  ::putenv(variable.data());
  // The real resolver replaces the fake, so the link under dir is actually followed.
  dependencies_.realPath = platform::RealPath;
  const int exitCode = Run({"--Email=x"});
  static std::string restored;
  restored = "STATE_DIRECTORY=" + previous;
  ::putenv(restored.data());
  EXPECT_EQ(exitCode, 0);
  // The folder is made at the path the variable names, and the workflow sees the path with the
  // link resolved.
  EXPECT_EQ(createdFolders_, std::vector<std::string>{dir.Child("lib/vaultlift")});
  EXPECT_EQ(seen_.dataFolder, dir.Child("real/lib/vaultlift"));
}

TEST_F(RunSequenceTest, NonAdministratorGetsOneLineAndNothingElse) {
  isAdministrator_ = false;
  // A non-administrator gets exit 1, just this single line and no workflow.
  EXPECT_EQ(Run({"--Email=x"}), 1);
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Please run utility as administrator"});
  EXPECT_EQ(ran_, "");
}

TEST_F(RunSequenceTest, RejectedArgumentFollowsTheStartMessage) {
  // An unknown option is reported between the start and stop messages, and no workflow runs.
  EXPECT_EQ(Run({"--Email=x", "--Verbose=1"}), 1);
  EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"Starting Vaultlift.exe utility",
                                                        "Invalid command line argument --Verbose=1",
                                                        "Stopping Vaultlift.exe utility"}));
  EXPECT_EQ(ran_, "");
}

TEST_F(RunSequenceTest, ValidationFailureHasNoStopMessage) {
  // --Segregate without --No-Upload fails validation, and unlike a rejected argument, no stop
  // message follows.
  EXPECT_EQ(Run({"--Segregate", "--Email=x"}), 1);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"Starting Vaultlift.exe utility",
                                      "--Segregate option is valid only with --No-Upload option"}));
}

TEST_F(RunSequenceTest, ChoosesTheWorkflowAndTurnsItsResultIntoTheExitCode) {
  const struct {
    std::vector<std::string> args;
    bool workflowResult;
    const char* workflow;
    int exitCode;
  } cases[] = {
      {{"--Email=x"}, true, "upload", 0},
      {{"--Email=x"}, false, "upload", 1},
      {{"--No-Upload"}, true, "upload", 0},
      {{"--No-Upload", "--Segregate"}, true, "segregate", 0},
      {{"--Segregate", "--No-Upload"}, false, "segregate", 1},
  };
  // The cases show that --No-Upload runs without an email, that option order does not matter, and
  // that a false workflow result becomes exit 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workflow);
    SetUp();
    ran_.clear();
    workflowResult_ = c.workflowResult;
    EXPECT_EQ(Run(c.args), c.exitCode);
    EXPECT_EQ(ran_, c.workflow);
    const std::vector<std::string> messages = LoggedMessages();
    // Exactly three lines: start, the quarantine folder the workflow saw, and stop.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Starting Vaultlift.exe utility");
    EXPECT_EQ(messages[1], "Quarantine folder location is " + seen_.quarantineFolder);
    EXPECT_EQ(messages[2], "Stopping Vaultlift.exe utility");
  }
}

TEST_F(RunSequenceTest, WorkflowSeesTheParsedOptions) {
  EXPECT_EQ(Run({"--Email=a@b.example", "--Quarantine-Folder=D:\\Q=1", "--Proxy-server=p",
                 "--Proxy-port=8080"}),
            0);
  // The quarantine value keeps its own '=', so only the first '=' splits an option from its value.
  EXPECT_EQ(seen_.email, "a@b.example");
  EXPECT_EQ(seen_.quarantineFolder, "D:\\Q=1");
  EXPECT_EQ(seen_.proxyServer, "p");
  EXPECT_EQ(seen_.proxyPort, "8080");
  // realPathAnswer_ is empty, so the resolved data folder equals the default.
  EXPECT_EQ(seen_.dataFolder, platform::DefaultDataFolder());
  EXPECT_EQ(LoggedMessages().at(1), "Quarantine folder location is D:\\Q=1");
}

TEST_F(RunSequenceTest, HelpAndVersionAnswerBeforeAnythingElse) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"--version"}, "Vaultlift 1.0.0.50\n"},
      {{"--Verbose=1", "--VERSION"}, "Vaultlift 1.0.0.50\n"},
      {{"--help"}, "Usage: vaultlift"},
  };
  // Help and version are answered before the administrator check and before any folder is made,
  // even after an unknown option and with upper-case letters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    SetUp();
    output_.str("");
    createdFolders_.clear();
    isAdministrator_ = false;
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_TRUE(output_.str().starts_with(c.expected)) << output_.str();
    EXPECT_TRUE(createdFolders_.empty());
    EXPECT_TRUE(LoggedMessages().empty());
    EXPECT_EQ(ran_, "");
  }
}

TEST_F(RunSequenceTest, HelpEndsWithTheDataFolderAndTheLog) {
  // Help resolves the data folder without making it. When resolution fails, the trailer shows the
  // default path instead.
  for (const bool folderResolves : {true, false}) {
    SCOPED_TRACE(folderResolves);
    output_.str("");
    createdFolders_.clear();
    realPathAnswer_ = "/resolved/data";
    realPathError_ = folderResolves ? platform::kErrorSuccess : platform::kErrorFileNotFound;
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string expectedEnd =
        "\nData folder: " +
        (folderResolves ? std::string("/resolved/data") : platform::DefaultDataFolder()) +
        "\nLog file:    " + platform::DefaultLogFilePath() + "\n";
    const std::string text = output_.str();
    EXPECT_TRUE(text.starts_with("Usage: vaultlift")) << text;
    EXPECT_TRUE(text.ends_with(expectedEnd)) << text;
    EXPECT_TRUE(createdFolders_.empty());
    EXPECT_TRUE(LoggedMessages().empty());
  }
}

// With the real workflows and no store at the default quarantine folder, the run fails.
TEST_F(RunSequenceTest, RealWorkflowWithoutAStoreFails) {
  // Only folder creation and the administrator answer are copied over; every other dependency
  // keeps RunDependencies' defaults, the real workflows included.
  driver::RunDependencies real;
  real.makeDirectory = dependencies_.makeDirectory;
  real.callerIsAdministrator = dependencies_.callerIsAdministrator;
  testing_support::TempDir dir;
  const std::string missing = dir.Child("no-store");
  // The quarantine folder points into an empty temporary directory, so opening the store fails and
  // the run exits 1.
  EXPECT_EQ(driver::RunVaultlift(std::vector<std::string>{"vaultlift", "--Email=x",
                                                          "--Quarantine-Folder=" + missing},
                                 real),
            1);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Stopping Vaultlift.exe utility");
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::string& m) {
                           return m.starts_with("Failed to open quarantine backup ");
                         }),
            messages.end());
}

}  // namespace
