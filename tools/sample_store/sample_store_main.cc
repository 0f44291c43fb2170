// vaultlift-sample-store: writes a quarantine folder for trying the collector
// out: the index "Quarantine.db" filled with made-up items, and the backups
// that hold their files.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_store/archived/archived_backup_writer.h"
#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"
#include "sample_store/legacy/legacy_backup_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage: vaultlift-sample-store --out DIR [--layout NAME] [--items N]\n"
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
    "  --help          this text\n";

struct Options {
  std::string out;
  sample_store::IndexLayout layout = sample_store::IndexLayout::kCurrent;
  int items = 3;
};

// "--name=value" or "--name value".
bool TakeValue(std::string_view argument, std::string_view name, int& at, int argc, char** argv,
               std::string& value) {
  if (argument == name) {
    if (at + 1 >= argc) return false;
    value = argv[++at];
    return true;
  }
  if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=') {
    value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  return false;
}

std::optional<Options> ParseOptions(int argc, char** argv, bool& help) {
  Options options;
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    std::string value;
    if (argument == "--help" || argument == "-h") {
      help = true;
      return std::nullopt;
    } else if (TakeValue(argument, "--out", at, argc, argv, value)) {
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
    return help ? 0 : 2;
  }

  const std::vector<sample_store::SampleItem> items =
      sample_store::PlanSampleItems(options->out, options->items);

  // The index.
  std::string error;
  auto index = sample_store::SampleIndex::Create(options->out, options->layout, &error);
  if (!index || !sample_store::WriteIndexRows(*index, items, &error)) {
    std::fprintf(stderr, "vaultlift-sample-store: %s\n", error.c_str());
    return 1;
  }

  // The backups that hold the items' files: an encrypted zip for each archived
  // item, a compound file for each legacy one.
  for (const sample_store::SampleItem& item : items) {
    if (item.files.empty() || item.files.front().row.bupOrSql != 1) continue;
    std::vector<std::pair<std::string, std::string>> files;
    for (const sample_store::SampleFile& file : item.files) {
      files.emplace_back(file.row.originalPath, file.content);
    }
    if (sample_store::WriteArchivedBackup(options->out, item.item.guid, files).empty()) {
      std::fprintf(stderr, "vaultlift-sample-store: cannot write the archived backup of %s\n",
                   item.item.guid.c_str());
      return 1;
    }
  }
  if (!sample_store::WriteLegacyBackups(items, &error)) {
    std::fprintf(stderr, "vaultlift-sample-store: %s\n", error.c_str());
    return 1;
  }

  std::printf("wrote %d item(s) to %s (layout %s)\n", options->items, index->path().c_str(),
              std::string(sample_store::IndexLayoutName(options->layout)).c_str());
  return 0;
}
