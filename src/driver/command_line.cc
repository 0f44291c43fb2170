/*
 * Fills RunOptions from "--Name=value" options and bare switches through two tables of member
 * pointers, then checks how the options combine. Parsing stops at the first argument that is not
 * accepted, which is logged along with a stop message.
 */
#include "driver/command_line.h"

#include <string_view>

#include "base/log.h"
#include "platform/text.h"

namespace driver {
namespace {

using platform::EqualsIgnoringAsciiCase;

// Pairs an option name with the RunOptions string member it fills, so one loop sets any of them.
struct ValuedOption {
  std::string_view name;
  std::string RunOptions::*field;
};

// Looked up in this order; the first match wins.
constexpr ValuedOption kValuedOptions[] = {
    {"--Quarantine-Folder", &RunOptions::quarantineFolder},
    {"--Email", &RunOptions::email},
    {"--Proxy-server", &RunOptions::proxyServer},
    {"--Proxy-port", &RunOptions::proxyPort},
    {"--Config-script", &RunOptions::configScript},
};

struct Switch {
  std::string_view name;
  bool RunOptions::*flag;
};

constexpr Switch kSwitches[] = {
    {"--No-Upload", &RunOptions::noUpload},
    {"--Segregate", &RunOptions::segregate},
};

// Always returns false, so ParseCommandLine can return its result directly.
bool RejectArgument(const std::string& argument) {
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Invalid command line argument %s",
                   argument);
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Stopping Vaultlift.exe utility");
  return false;
}

bool ApplyArgument(const std::string& argument, RunOptions& options) {
  const std::size_t equals = argument.find('=');
  // Without "=" only the switches can match: a bare "--Email" is rejected. "--No-Upload=1" is
  // looked up only among the valued options, so it fails too.
  if (equals == std::string::npos) {
    for (const Switch& option : kSwitches) {
      if (EqualsIgnoringAsciiCase(argument, option.name)) {
        options.*option.flag = true;
        return true;
      }
    }
    return false;
  }
  // The name ends at the first "=", so "--Email=a=b" stores "a=b" and "--Email=" stores an empty
  // value. A repeated option overwrites the earlier value.
  const std::string_view name = std::string_view(argument).substr(0, equals);
  for (const ValuedOption& option : kValuedOptions) {
    if (EqualsIgnoringAsciiCase(name, option.name)) {
      options.*option.field = argument.substr(equals + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseCommandLine(std::span<const std::string> args, RunOptions& options) {
  // Starting at 1 skips the program name; with no other arguments, the options are left as they
  // were and the result is true.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!ApplyArgument(args[i], options)) return RejectArgument(args[i]);
  }
  return true;
}

bool ValidateOptions(const RunOptions& options) {
  const char* problem = nullptr;
  // Only the first broken rule is logged. With no email and --Segregate without --No-Upload, only
  // the email message appears.
  if (options.email.empty() && !options.noUpload) {
    problem = "Email ID is missing in command-line options, stopping tool execution";
  } else if (options.segregate && !options.noUpload) {
    problem = "--Segregate option is valid only with --No-Upload option";
  } else if (!options.proxyServer.empty() && options.proxyPort.empty()) {
    problem = "Invalid proxy info, missing proxy port info";
  } else if (!options.proxyServer.empty() && !options.configScript.empty()) {
    problem = "Invalid proxy info, proxy and proxy script both supplied as input";
  }
  if (problem == nullptr) return true;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "%s", problem);
  return false;
}

}  // namespace driver
