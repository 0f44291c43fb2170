// The item listing over sample stores of 10 000 and 100 000 items: time per
// listing and the process's peak memory; and the time the store takes to open. Each size runs in a
// process of its own (this program starts itself once per size), so that the peak belongs to that
// size alone. The stores are made once and kept beside this program, under the build folder.
//
//   list_items_bench [benchmark flags]         both sizes, one process each
//   list_items_bench --size=N [flags]          one size in this process
//   list_items_bench --make-store=N            only make the store of N items
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/store_lock.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/quarantine_backup.h"
#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"

extern char** environ;

namespace {

constexpr int kSizes[] = {10000, 100000};

std::filesystem::path ProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string StoreFolder(int items) {
  return (ProgramFolder() / "list_items_stores" / ("shuffled-items-" + std::to_string(items)))
      .string();
}

// Makes the store of `items` sample items unless a complete one is there. It
// is written under another name and renamed when complete, so that a build
// cut short is never taken for a store.
bool EnsureStore(int items) {
  const std::filesystem::path folder = StoreFolder(items);
  if (std::filesystem::exists(folder / "Quarantine.db")) return true;
  const std::filesystem::path partial = folder.string() + ".partial";
  std::filesystem::remove_all(partial);
  std::fprintf(stderr, "making a store of %d items in %s\n", items, folder.c_str());
  std::string error;
  {
    auto index = sample_store::SampleIndex::Create(partial.string(),
                                                   sample_store::IndexLayout::kCurrent, &error);
    if (!index) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    // One transaction: a row at a time would wait for the disk each time.
    if (!index->Execute("BEGIN;")) return false;
    // Written in an order unrelated to the identifiers, as items come to a
    // real store over time: rowid order and guid order differ.
    auto planned = sample_store::PlanSampleItems(folder.string(), items);
    std::mt19937 shuffle(20261212);
    std::shuffle(planned.begin(), planned.end(), shuffle);
    if (!sample_store::WriteIndexRows(*index, planned, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    if (!index->Execute("COMMIT;")) return false;
  }
  std::filesystem::rename(partial, folder);
  return true;
}

std::int64_t PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// The store being listed, opened before the benchmark runs, and the peak
// memory of the process at that moment.
quarantine::QuarantineBackup* gStore = nullptr;
std::int64_t gPeakBeforeListingKiB = 0;

void ListItems(benchmark::State& state, int items) {
  for (auto _ : state) {
    base::StoreLockGuard guard(base::StoreLock());
    std::unique_ptr<quarantine::QuarItemList> list;
    const int status = quarantine::ListQuarItems(gStore, &list);
    if (status != 0 || list->count() != items) {
      state.SkipWithError("the listing failed");
      break;
    }
    for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
  }
  const std::int64_t peak = PeakResidentKiB();
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["listing_MiB"] = static_cast<double>(peak - gPeakBeforeListingKiB) / 1024.0;
}

// Opening the store: the layout probes and the check of every item table with its indexes.
void OpenStore(benchmark::State& state, int items) {
  for (auto _ : state) {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::QuarantineBackup* store = nullptr;
    if (quarantine::OpenQuarantineBackup(&store, StoreFolder(items)) != quarantine::kOpenOk) {
      state.SkipWithError("the store does not open");
      break;
    }
    quarantine::CloseQuarantineBackup(store);
  }
}

// Runs this program with `args` and waits for it; true when it succeeded.
bool RunSelf(const std::vector<std::string>& args) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> all = {self};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : all) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
    return false;
  }
  int result = 0;
  return waitpid(child, &result, 0) == child && WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

// Makes the missing stores, then lists each size, every step in a process of
// its own: a process's peak memory is kept across the start of another
// program, so this one must stay small.
int RunEachSizeAlone(int argc, char** argv) {
  int status = 0;
  for (const int size : kSizes) {
    const std::string sizeArg = std::to_string(size);
    if (!RunSelf({"--make-store=" + sizeArg})) return 1;
    std::vector<std::string> args = {"--size=" + sizeArg};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (!RunSelf(args)) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--make-store=", 0) == 0) return EnsureStore(std::atoi(arg.c_str() + 13)) ? 0 : 1;
    if (arg.rfind("--size=", 0) == 0) {
      size = std::atoi(arg.c_str() + 7);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (size == 0) return RunEachSizeAlone(argc, argv);
  if (!EnsureStore(size)) return 1;
  if (quarantine::OpenQuarantineBackup(&gStore, StoreFolder(size)) != quarantine::kOpenOk) {
    std::fprintf(stderr, "the store of %d items does not open\n", size);
    return 1;
  }
  gPeakBeforeListingKiB = PeakResidentKiB();

  for (const auto& [name, function] :
       {std::pair<std::string, void (*)(benchmark::State&, int)>{"ListQuarItems/", ListItems},
        std::pair<std::string, void (*)(benchmark::State&, int)>{"OpenQuarantineBackup/",
                                                                 OpenStore}}) {
    benchmark::RegisterBenchmark((name + std::to_string(size)).c_str(), function, size)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->Repetitions(5)
        // Other work on the machine only ever adds time: the fastest run is
        // the code's own.
        ->ComputeStatistics("min", [](const std::vector<double>& times) {
          return *std::min_element(times.begin(), times.end());
        });
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(gStore);
  return 0;
}
