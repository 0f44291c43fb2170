#include "driver/run_sequence.h"

#include <iostream>

#include "base/log.h"
#include "driver/command_line.h"
#include "driver/version.h"
#include "driver/workflows.h"
#include "platform/file.h"
#include "platform/identity.h"
#include "platform/real_path.h"
#include "platform/text.h"

namespace driver {
namespace {

constexpr const char* kUsage =
    "Usage: vaultlift --Email=ADDRESS [options]\n"
    "Collects the items of the host's anti-malware quarantine and submits them.\n"
    "\n"
    "  --Email=ADDRESS            submitter's e-mail address (needed unless --No-Upload)\n"
    "  --Quarantine-Folder=PATH   folder of the quarantine store\n"
    "  --Proxy-server=HOST        proxy for the upload (needs --Proxy-port)\n"
    "  --Proxy-port=PORT          port of that proxy\n"
    "  --Config-script=URL        proxy auto-configuration script (not with --Proxy-server)\n"
    "  --No-Upload                extract and pack only, upload nothing\n"
    "  --Segregate                with --No-Upload: one archive per item\n"
    "  --help                     show this text\n"
    "  --version                  show the version\n"
    "\n"
    "Exit code 0 on success, 1 on failure. Everything else goes to the log file.\n";

// Where this machine's run works and logs. The data folder is shown by its real path when it
// exists, as the run uses it; nothing is created to find out.
void WriteWhereToLook(const RunDependencies& dependencies, std::ostream& out) {
  std::string dataFolder = DefaultRunOptions().dataFolder;
  if (std::string resolved;
      dependencies.realPath(dataFolder, resolved) == platform::kErrorSuccess) {
    dataFolder = resolved;
  }
  out << "\n"
      << "Data folder: " << dataFolder << "\n"
      << "Log file:    " << base::GetLogFilePath() << "\n";
}

// "--help" and "--version" answer on standard output before anything else happens.
bool AnswerInformationalSwitch(std::span<const std::string> args,
                               const RunDependencies& dependencies) {
  std::ostream& out = *dependencies.standardOutput;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (platform::EqualsIgnoringAsciiCase(args[i], "--help")) {
      out << kUsage;
      WriteWhereToLook(dependencies, out);
      return true;
    }
    if (platform::EqualsIgnoringAsciiCase(args[i], "--version")) {
      out << "Vaultlift " << kVaultliftVersion << "\n";
      return true;
    }
  }
  return false;
}

}  // namespace

RunDependencies::RunDependencies()
    : makeDirectory(platform::MakeDirectory),
      realPath(platform::RealPath),
      callerIsAdministrator(platform::CallerIsAdministrator),
      uploadWorkflow([](const RunOptions& options) { return RunUploadWorkflow(options); }),
      segregateWorkflow(RunSegregateWorkflow),
      standardOutput(&std::cout) {}

int RunVaultlift(std::span<const std::string> args, const RunDependencies& dependencies) {
  if (AnswerInformationalSwitch(args, dependencies)) return kExitSuccess;

  RunOptions options = DefaultRunOptions();

  // The log lives in the data folder: without it nothing can be logged.
  const platform::Win32Error created = dependencies.makeDirectory(options.dataFolder);
  if (created != platform::kErrorSuccess && created != platform::kErrorAlreadyExists) {
    return kExitFailure;
  }
  // Everything below the data folder is reached by its real path: a link of the distribution's
  // own above it (/var/lib on a link) must not make the restore refuse every file, while a link
  // that appears below it still does. A folder that exists but cannot be resolved is unusable.
  std::string realDataFolder;
  if (dependencies.realPath(options.dataFolder, realDataFolder) != platform::kErrorSuccess) {
    return kExitFailure;
  }
  options.dataFolder = realDataFolder;

  if (!dependencies.callerIsAdministrator()) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Please run utility as administrator");
    return kExitFailure;
  }

  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Starting Vaultlift.exe utility");
  if (!ParseCommandLine(args, options)) return kExitFailure;
  if (!ValidateOptions(options)) return kExitFailure;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Quarantine folder location is %s",
                   options.quarantineFolder);

  const bool succeeded = options.noUpload && options.segregate
                             ? dependencies.segregateWorkflow(options)
                             : dependencies.uploadWorkflow(options);
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Stopping Vaultlift.exe utility");
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace driver
