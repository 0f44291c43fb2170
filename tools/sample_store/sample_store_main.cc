// vaultlift-sample-store: writes a quarantine folder for trying the collector
// out: the index "Quarantine.db" filled with made-up items, and the backups
// that hold their files.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locations.h"
#include "sample_store/index/restore_case_items.h"
#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"
#include "sample_store/index/sample_store_writer.h"

namespace {

// Printed to stdout for --help and to stderr after a bad command line.
constexpr const char* kUsage =
    "Usage: vaultlift-sample-store --out DIR [--layout NAME] [--items N]\n"
    "                              [--restore-cases]\n"
    "\n"
    "Writes a sample quarantine folder DIR (created when missing; it must not\n"
    "hold a \"Quarantine.db\" yet).\n"
    "\n"
    "  --out DIR       the quarantine folder to write\n"
    "  --layout NAME   the index layout: current (default), five-file-columns,\n"
    "                  no-file-attribute or no-item-info (the older layouts\n"
    "                  that the collector migrates in place)\n"
    "  --items N       how many items to write (default 3, at most 10000);\n"
    "                  each has two file rows, a registry value, a registry\n"
    "                  key, a custom stream and a version row\n"
    "  --restore-cases also write two items (one archived, one legacy) whose\n"
    "                  files meet the restore's cases: non-ASCII names, a member\n"
    "                  stored in another letter case, empty files, sizes that\n"
    "                  are multiples of 4096, a file the detection added, two\n"
    "                  files with one name, and hostile names (a/../../../x.txt,\n"
    "                  host.txt:evil, \"..\", device names, a control character,\n"
    "                  a 300-character name, an empty name, a relative path)\n"
    "  --help          this text\n";

// Every field but `out` has a default; ParseOptions rejects a missing or empty `out`.
struct Options {
  std::string out;
  sample_store::IndexLayout layout = sample_store::IndexLayout::kCurrent;
  int items = 3;
  bool restoreCases = false;
};

// "--name=value" or "--name value".
bool TakeValue(std::string_view argument, std::string_view name, int& at, int argc, char** argv,
               std::string& value) {
  // The separate form consumes the next argument and advances `at`, so the caller's loop skips it.
  // With no next argument it returns false, and the caller then reports "unknown argument: --out".
  if (argument == name) {
    if (at + 1 >= argc) return false;
    value = argv[++at];
    return true;
  }
  // The '=' check keeps "--outdir" from matching "--out"; "--out=" gives an empty value.
  if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=') {
    value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  return false;
}

// Returns nothing both for --help and for a bad argument; `help` tells main which.
std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    std::string value;
    // Returns at once, so arguments after --help go unchecked.
    if (argument == "--help" || argument == "-h") {
      help = true;
      return std::nullopt;
    } else if (argument == "--restore-cases") {
      options.restoreCases = true;
    } else if (TakeValue(argument, "--out", at, argc, argv, value)) {
      // When an option is repeated, its last value wins.
      options.out = value;
    } else if (TakeValue(argument, "--layout", at, argc, argv, value)) {
      const auto layout = sample_store::ParseIndexLayout(value);
      if (!layout) {
        std::fprintf(stderr, "unknown layout: %s\n", value.c_str());
        return std::nullopt;
      }
      options.layout = *layout;
    } else if (TakeValue(argument, "--items", at, argc, argv, value)) {
      char* end = nullptr;
      const long count = std::strtol(value.c_str(), &end, 10);
      // The empty check is needed because strtol on "" leaves `end` at the terminating '\0'.
      // `*end` rejects trailing text such as "12abc", and the range keeps the count within int for
      // the cast; 0 is allowed.
      if (value.empty() || *end != '\0' || count < 0 || count > 10000) {
        std::fprintf(stderr, "--items takes a number from 0 to 10000\n");
        return std::nullopt;
      }
      options.items = static_cast<int>(count);
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[at]);
      return std::nullopt;
    }
  }
  if (options.out.empty()) {
    std::fprintf(stderr, "--out is required\n");
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  const std::optional<Options> options = ParseOptions(argc, argv, help);
  if (!options) {
    std::fputs(kUsage, help ? stdout : stderr);
    // Exit codes: 0 after --help, 2 for a bad command line, 1 when the store cannot be written.
    return help ? 0 : 2;
  }

  std::vector<sample_store::SampleItem> items =
      sample_store::PlanSampleItems(options->out, options->items);
  if (options->restoreCases) {
    // Restore-case items come after the planned ones in the same list.
    for (auto& item : sample_store::PlanRestoreCaseItems(options->out, options->items)) {
      items.push_back(std::move(item));
    }
  }

  // The index, an encrypted zip for each archived item and a compound file for each legacy one.
  std::string error;
  // Also fails when the folder already holds an index.
  if (!sample_store::WriteSampleStore(options->out, options->layout, items, &error)) {
    std::fprintf(stderr, "vaultlift-sample-store: %s\n", error.c_str());
    return 1;
  }

  const std::string index = platform::JoinHostPath(options->out, "Quarantine.db");
  // The count includes any restore-case items, not just the --items value.
  std::printf("wrote %d item(s) to %s (layout %s)\n", static_cast<int>(items.size()), index.c_str(),
              std::string(sample_store::IndexLayoutName(options->layout)).c_str());
  return 0;
}
