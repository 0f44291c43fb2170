// Whole upload runs against the local collection backend with one file system call made to fail:
// for every kind of call and every k from 1 until a run no longer reaches a k-th call, the k-th
// call fails, and the run must still keep the promises its users rely on. SQLite's own opens,
// reads, writes and syncs of the index count among the calls (faulting_sqlite_vfs.h). After each
// run: the result is false unless the backend accepted every item whole and the cache records
// them; the cache is whole (a complete, ordered set of CR LF lines that keeps the earlier entry)
// and records no item that the backend did not receive with every one of its files; nothing but
// the cache stays in "Upload" (except what a failed removal could not remove); the store and
// everything else outside the data folder is untouched; the process holds as many descriptors as
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "driver/upload_archive.h"
#include "driver/workflow_fixture.h"
#include "driver/workflows.h"
#include "faulting_sqlite_vfs.h"
#include "platform/fault_injection_testing.h"
#include "platform/http_testing.h"
#include "platform/locations.h"
#include "redirecting_http.h"
#include "support/backend_folder.h"
#include "support/host_tools.h"
#include "support/posix/local_backend.h"
#include "support/posix/process_checks.h"
#include "support/temp_dir.h"
#include "upload/sample_upload.h"

namespace {

using platform::FaultKind;
using platform::InjectedFault;
using testing_support::BackendRequest;
using testing_support::Utf8Path;

// No kind is called this often by a run over the small store; a loop that gets here is endless.
constexpr std::uint64_t kMostCallsOfOneKind = 4000;

// An entry of the cache before the run: an item sent by an earlier run.
constexpr char kEarlierEntry[] = "{0000000A-0000-4000-8000-00000000000A}";

// One way a call fails.
struct FaultMode {
  FaultKind kind;
  platform::Win32Error error;
  bool shortWrite = false;
  bool lasting = false;
  // Every call up to this one fails in turn, then every `stride`-th: a run reads its backups
  // byte by byte through the zip library (over a thousand reads for the small store), and a
  // test that failed each would take minutes.
  std::uint64_t everyCallUpTo = kMostCallsOfOneKind;
  std::uint64_t stride = 1;
  std::uint64_t NextCall(std::uint64_t call) const {
    return call < everyCallUpTo ? call + 1 : call + stride;
  }
  std::string Name() const {
    return std::string(platform::FaultKindName(kind)) +
           (shortWrite ? " short" : " error " + std::to_string(error)) +
           (lasting ? " from then on" : "");
  }
};

// The failures each kind of call meets on a real machine.
const std::vector<FaultMode> kFaultModes = {
    {FaultKind::kOpenFile, platform::kErrorAccessDenied},
    {FaultKind::kOpenFile, platform::kErrorTooManyOpenFiles, false, true},
    {FaultKind::kReadFile, platform::kErrorIoDevice, false, false, 100, 7},
    {FaultKind::kWriteFile, platform::kErrorDiskFull},
    {FaultKind::kWriteFile, platform::kErrorIoDevice},
    {FaultKind::kWriteFile, platform::kErrorSuccess, true},
    {FaultKind::kWriteFile, platform::kErrorDiskFull, false, true},
    {FaultKind::kFlushFile, platform::kErrorIoDevice},
    {FaultKind::kRename, platform::kErrorAccessDenied},
    {FaultKind::kMakeDirectory, platform::kErrorAccessDenied},
    {FaultKind::kRemoveFile, platform::kErrorSharingViolation},
    {FaultKind::kRemoveDirectory, platform::kErrorDirNotEmpty},
    {FaultKind::kListDirectory, platform::kErrorAccessDenied},
};

// What one run did.
struct RunOutcome {
  bool result = false;
  bool reached = false;
  std::size_t descriptorsBefore = 0;
  std::size_t descriptorsAfter = 0;
  std::map<FaultKind, std::uint64_t> calls;
};

// Every file below `root` with its bytes (relative path text to bytes).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string relative = it->path().lexically_relative(root).string();
    files[relative] = it->is_regular_file() ? testing_support::ReadFileBytes(it->path()) : "<dir>";
  }
  return files;
}

class UploadFaultTest : public driver_testing::WorkflowFixture {
 protected:
  static void SetUpTestSuite() { backend_ = new testing_support::LocalBackend(); }
  static void TearDownTestSuite() {
    delete backend_;
    backend_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(fault_testing::InstallFaultingSqliteVfs());
    WorkflowFixture::SetUp();
    SKIP_WITHOUT_HOST_TOOL("unzip");
    ASSERT_TRUE(backend_->ok()) << backend_->Log();
    platform::TrustCertificateAuthorityForTesting(backend_->CaFile().string());
    backend_->folder().SetScript({});
  }

  void TearDown() override {
    platform::DisarmFaultForTesting();
    WorkflowFixture::TearDown();
  }

  // The real upload over the system's HTTP client, with the build's endpoint URL read as the
  // local backend's.
  bool Upload(const driver::RunOptions& options, const std::string& zipPath) const {
    upload_test::RedirectingHttp http(backend_->EndpointUrl());
    return upload::UploadSample(http, driver::ConnectionSettingsFor(options), zipPath);
  }

  // The data folder as every run finds it: "Upload" with a cache of one earlier item.
  void ResetDataFolder() {
    std::filesystem::remove_all(Utf8Path(data_));
    std::filesystem::create_directories(Utf8Path(UploadFolder()));
    testing_support::WriteFileBytes(Utf8Path(CachePath()), OldCache());
    std::filesystem::remove(Utf8Path(base::GetLogFilePath()));
  }

  static std::string OldCache() { return std::string(kEarlierEntry) + "\r\n"; }

  // Runs the workflow once with `fault` armed.
  RunOutcome Run(const InjectedFault& fault) {
    ResetDataFolder();
    RunOutcome outcome;
    outcome.descriptorsBefore = testing_support::OpenDescriptorCount();
    platform::ArmFaultForTesting(fault);
    outcome.result = driver::RunUploadWorkflow(
        options_, [this](const driver::RunOptions& options, const std::string& zipPath) {
          return Upload(options, zipPath);
        });
    platform::DisarmFaultForTesting();
    outcome.descriptorsAfter = testing_support::OpenDescriptorCount();
    outcome.reached = platform::FaultReachedForTesting();
    for (int kind = 0; kind < platform::kFaultKindCount; ++kind) {
      outcome.calls[static_cast<FaultKind>(kind)] =
          platform::FaultKindCallsForTesting(static_cast<FaultKind>(kind));
    }
    return outcome;
  }

  // The items of one archive the backend accepted that its metadata names and whose every
  // restored file it holds byte for byte.
  struct AcceptedArchive {
    std::set<std::string> whole;
  };

  std::vector<AcceptedArchive> AcceptedSince(std::size_t mark) {
    std::vector<AcceptedArchive> accepted;
    for (const BackendRequest& request : backend_->folder().JournalSince(mark)) {
      if (request.listener != "https" || request.method != "PUT") continue;
      if (request.status != 200 && request.status != 201) continue;
      const std::string body = backend_->folder().StoredBody(request);
      EXPECT_FALSE(body.empty()) << "accepted upload without a stored body";
      testing_support::TempDir scratch;
      const std::string zip = scratch.Child("accepted.zip");
      testing_support::WriteFileBytes(Utf8Path(zip), body);
      std::map<std::string, std::string> members;
      EXPECT_TRUE(UnzipMembers(zip, scratch.Child("members"), members))
          << "the backend accepted an archive that unzip cannot read";
      AcceptedArchive archive;
      const std::string metadata = members["quarantined_metadata.json"];
      for (std::size_t n = 0; n < items_.size(); ++n) {
        if (metadata.find("\"" + GuidText(n) + "\"") == std::string::npos) continue;
        bool whole = true;
        for (const auto& [name, bytes] : RestoredFiles(n)) {
          whole = whole && members.count(name) != 0 && members[name] == bytes;
        }
        if (whole) archive.whole.insert(GuidText(n));
      }
      accepted.push_back(archive);
    }
    return accepted;
  }

  // The lines of a cache text, each without its CR LF (a last line without one counts too).
  static std::set<std::string> CacheEntries(const std::string& text) {
    std::set<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      entries.insert(text.substr(start, end - start));
      start = end + 2;
    }
    return entries;
  }

  // The cache text of `entries`: each line ended by CR LF, in ascending order.
  static std::string CacheText(const std::set<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += entry + "\r\n";
    return text;
  }

  // Runs with `fault` and checks everything a run must keep, whatever failed.
  RunOutcome RunAndCheck(const InjectedFault& fault, const std::string& label) {
    SCOPED_TRACE(label);
    const std::size_t mark = backend_->folder().Journal().size();
    const auto storeBefore = Snapshot(Utf8Path(storeFolder_));
    const auto stateBefore = Snapshot(Utf8Path(platform::DefaultDataFolder()));

    const RunOutcome outcome = Run(fault);

    // The descriptors the run opened are all closed again.
    EXPECT_EQ(outcome.descriptorsAfter, outcome.descriptorsBefore) << "descriptors left open";

    // The cache is whole: the text of a set of entries (each line ended by CR LF, in ascending
    // order), holding the earlier entry, and besides it only items that the backend accepted in
    // an archive that holds every one of their files.
    const std::vector<AcceptedArchive> accepted = AcceptedSince(mark);
    EXPECT_LE(accepted.size(), 1u);
    std::set<std::string> wholeItems;
    for (const AcceptedArchive& archive : accepted) {
      wholeItems.insert(archive.whole.begin(), archive.whole.end());
    }
    const std::string cache = Read(CachePath());
    const std::set<std::string> entries = CacheEntries(cache);
    EXPECT_EQ(CacheText(entries), cache) << "the cache is no whole set of lines";
    EXPECT_TRUE(entries.count(kEarlierEntry)) << "the earlier entry is lost:\n" << cache;
    std::set<std::string> recorded = entries;
    recorded.erase(kEarlierEntry);
    for (const std::string& guid : recorded) {
      EXPECT_TRUE(wholeItems.count(guid)) << guid << " recorded but not received whole";
    }

    // Success only when every item went out whole and is recorded.
    const bool trulySucceeded =
        wholeItems.size() == items_.size() && recorded.size() == items_.size();
    EXPECT_TRUE(!outcome.result || trulySucceeded)
        << "run reported success, but recorded " << recorded.size() << " of " << items_.size()
        << " items, " << wholeItems.size() << " received whole";

    // Nothing but the cache stays in "Upload", except what a failed removal left.
    std::vector<std::string> left = Names(UploadFolder());
    std::erase(left, "guid_cache.txt");
    const bool removalFailed = outcome.reached && (fault.kind == FaultKind::kRemoveFile ||
                                                   fault.kind == FaultKind::kRemoveDirectory);
    if (!removalFailed) {
      EXPECT_TRUE(left.empty()) << "left behind: " << testing::PrintToString(left);
    }
    for (const std::string& name : left) EXPECT_EQ(name.rfind("vlift_", 0), 0u) << name;
    std::vector<std::string> dataNames = Names(data_);
    EXPECT_EQ(dataNames, std::vector<std::string>{"Upload"});

    // Nothing written outside the data folder: the store, the test's folder, the log's folder.
    EXPECT_TRUE(Snapshot(Utf8Path(storeFolder_)) == storeBefore) << "the store changed";
    std::vector<std::string> topNames = Names(dir_.path().string());
    EXPECT_EQ(topNames, (std::vector<std::string>{"Quarantine", "Vaultlift"}));
    auto stateAfter = Snapshot(Utf8Path(platform::DefaultDataFolder()));
    stateAfter.erase("log.txt");
    auto stateExpected = stateBefore;
    stateExpected.erase("log.txt");
    EXPECT_TRUE(stateAfter == stateExpected) << "files appeared beside the log";
    return outcome;
  }

  // The failed checks of the running test so far.
  static int FailureCount() {
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
      if (result->GetTestPartResult(i).failed()) ++failures;
    }
    return failures;
  }

  static testing_support::LocalBackend* backend_;
};

testing_support::LocalBackend* UploadFaultTest::backend_ = nullptr;

TEST_F(UploadFaultTest, EveryCallOfEveryKindFailsOnceAndTheRunKeepsItsPromises) {
  WriteStore(3);

  // Without a fault the run succeeds, and it makes calls of every kind.
  const RunOutcome clean = RunAndCheck(InjectedFault{}, "no fault");
  ASSERT_TRUE(clean.result);
  for (const auto& [kind, calls] : clean.calls) {
    EXPECT_GT(calls, 0u) << platform::FaultKindName(kind);
    std::printf("A run without a fault makes %llu calls of kind %s\n",
                static_cast<unsigned long long>(calls), platform::FaultKindName(kind));
  }

  // Every k is run, also after a failing one; the run's log is shown for the first failing k
  // of each mode (for every failing k when VAULTLIFT_FAULT_TEST_LOGS is set), the failing k of
  // all modes at the end.
  std::map<std::string, std::uint64_t> reachedCalls;
  std::map<std::string, std::vector<std::uint64_t>> failingCalls;
  for (const FaultMode& mode : kFaultModes) {
    std::uint64_t call = 1;
    std::uint64_t lastReached = 0;
    for (;; call = mode.NextCall(call)) {
      if (call > kMostCallsOfOneKind) {
        ADD_FAILURE() << mode.Name() << ": the runs never end";
        break;
      }
      InjectedFault fault;
      fault.kind = mode.kind;
      fault.call = call;
      fault.error = mode.error;
      fault.shortWrite = mode.shortWrite;
      fault.lasting = mode.lasting;
      const int failuresBefore = FailureCount();
      const RunOutcome outcome =
          RunAndCheck(fault, mode.Name() + " at call " + std::to_string(call));
      if (!outcome.reached) {
        // Past the last call: the run went through untouched.
        EXPECT_TRUE(outcome.result) << mode.Name() << " past the last call";
        break;
      }
      lastReached = call;
      if (FailureCount() != failuresBefore) {
        if (failingCalls[mode.Name()].empty() || std::getenv("VAULTLIFT_FAULT_TEST_LOGS")) {
          std::string log;
          for (const std::string& message : LoggedMessages()) log += "  " + message + "\n";
          std::printf("The log of the run with %s at call %llu:\n%s", mode.Name().c_str(),
                      static_cast<unsigned long long>(call), log.c_str());
        }
        failingCalls[mode.Name()].push_back(call);
      }
    }
    reachedCalls[mode.Name()] = lastReached;
  }
  for (const auto& [name, calls] : reachedCalls) {
    std::printf("%s: calls 1 to %llu failed; runs that broke a promise: %s\n", name.c_str(),
                static_cast<unsigned long long>(calls),
                testing::PrintToString(failingCalls[name]).c_str());
  }
}

// A store of a thousand files: a run that succeeds, runs that fail at a file system call half way
// through its calls of a kind, and one whose upload the backend refuses all give back every
// descriptor they opened (checked after each run), and keep the run's other promises.
TEST_F(UploadFaultTest, AThousandFilesLeaveNoDescriptorOpenOnAnyPath) {
  WriteStore(500);
  std::size_t files = 0;
  for (const auto& item : items_) files += item.files.size();
  ASSERT_EQ(files, 1000u);

  const RunOutcome clean = RunAndCheck(InjectedFault{}, "no fault");
  ASSERT_TRUE(clean.result);

  for (const FaultMode& mode : {FaultMode{FaultKind::kOpenFile, platform::kErrorTooManyOpenFiles},
                                FaultMode{FaultKind::kReadFile, platform::kErrorIoDevice},
                                FaultMode{FaultKind::kWriteFile, platform::kErrorDiskFull},
                                FaultMode{FaultKind::kRemoveFile, platform::kErrorAccessDenied}}) {
    InjectedFault fault;
    fault.kind = mode.kind;
    fault.call = clean.calls.at(mode.kind) / 2;
    fault.error = mode.error;
    const RunOutcome outcome = RunAndCheck(fault, mode.Name() + " half way");
    EXPECT_TRUE(outcome.reached) << mode.Name();
  }

  backend_->folder().SetScript({"500"});
  const RunOutcome refused = RunAndCheck(InjectedFault{}, "upload refused");
  EXPECT_FALSE(refused.result);
  EXPECT_EQ(Read(CachePath()), OldCache());
  backend_->folder().SetScript({});
}

}  // namespace
