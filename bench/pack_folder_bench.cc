// Packing a folder three ways over the same bytes, reported as MB/s of input (10^6 bytes):
//   PackFolder        our archive writer (blocks deflated on every core, encrypted, written);
//   ZlibLevel3        one zlib raw deflate stream at level 3 per file on one thread, output
//                     dropped: the reference the parallel deflate is measured against;
//   InfoZip           Info-ZIP `zip -q -3 -P pinewood` over the folder, as a peer.
// Folders, made once per run in a temporary folder ($VAULTLIFT_BENCH_TMP, else the system's):
//   binaries    regular files copied from /usr/lib/x86_64-linux-gnu (or $VAULTLIFT_BENCH_BINARIES)
//               up to $VAULTLIFT_BENCH_BINARIES_MB (default 200) MB;
//   small1000, small10000   files of 1 to 8 KiB cut from those binaries (the 10x scaling).
//   build/release/bench/pack_folder_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
// out_MB is the size of what each way wrote (for zlib: the deflated bytes alone).
// The CPU column counts every thread of this process; zip_cpu_s is the CPU time of the zip runs.
// Peak memory of one way: /usr/bin/time -v ... --benchmark_filter='PackFolder/binaries'.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/pack_folder.h"

namespace {

namespace fs = std::filesystem;

struct BenchFolder {
  fs::path path;
  std::uint64_t bytes = 0;
  std::size_t files = 0;
};

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

fs::path BenchRoot() {
  static const fs::path root = [] {
    const fs::path base = Env("VAULTLIFT_BENCH_TMP", fs::temp_directory_path().c_str());
    fs::path made = base / ("vaultlift_pack_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(made);
    std::atexit([] { fs::remove_all(BenchRoot()); });
    return made;
  }();
  return root;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const char* data, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

const BenchFolder& Binaries() {
  static const BenchFolder folder = [] {
    BenchFolder made{BenchRoot() / "binaries"};
    fs::create_directories(made.path);
    const std::uint64_t limit = std::stoull(Env("VAULTLIFT_BENCH_BINARIES_MB", "200")) * 1000000;
    const fs::path source = Env("VAULTLIFT_BENCH_BINARIES", "/usr/lib/x86_64-linux-gnu");
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      if (made.bytes >= limit) break;
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      std::error_code error;
      fs::copy_file(entry.path(), made.path / entry.path().filename(), error);
      if (error) continue;
      made.bytes += entry.file_size();
      ++made.files;
    }
    return made;
  }();
  return folder;
}

// `count` files of 1 to 8 KiB, cut from the binaries in turn.
BenchFolder SmallFiles(const std::string& name, std::size_t count) {
  BenchFolder made{BenchRoot() / name};
  fs::create_directories(made.path);
  std::string pool;
  for (const fs::directory_entry& entry : fs::directory_iterator(Binaries().path)) {
    pool += ReadAll(entry.path());
    if (pool.size() >= 64u << 20) break;
  }
  std::uint32_t state = 7;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = 1024 + (state >> 8) % (7 * 1024);
    if (offset + size > pool.size()) offset = 0;
    WriteAll(made.path / ("file_" + std::to_string(i) + ".bin"), pool.data() + offset, size);
    offset += size;
    made.bytes += size;
    ++made.files;
  }
  return made;
}

const BenchFolder& Folder(int which) {
  if (which == 0) return Binaries();
  if (which == 1) {
    static const BenchFolder small1000 = SmallFiles("small1000", 1000);
    return small1000;
  }
  static const BenchFolder small10000 = SmallFiles("small10000", 10000);
  return small10000;
}

void Report(benchmark::State& state, const BenchFolder& folder) {
  state.SetLabel(std::to_string(folder.files) + " files, " +
                 std::to_string(folder.bytes / 1000000) + " MB");
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(folder.bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PackFolder(benchmark::State& state, int which) {
  const BenchFolder& folder = Folder(which);
  const fs::path archive = folder.path.string() + ".zip";
  const int store = 1;  // PackFolder only asks whether a store is open
  std::uintmax_t outBytes = 0;
  for (auto _ : state) {
    if (archive::PackFolder(folder.path.string(), &store) != archive::kPackSucceeded) {
      state.SkipWithError("PackFolder failed");
      break;
    }
    state.PauseTiming();
    outBytes = fs::file_size(archive);
    fs::remove(archive);
    state.ResumeTiming();
  }
  state.counters["out_MB"] = static_cast<double>(outBytes) / 1e6;
  Report(state, folder);
}

void BM_ZlibLevel3(benchmark::State& state, int which) {
  const BenchFolder& folder = Folder(which);
  std::vector<Bytef> input(1 << 20);
  std::vector<Bytef> output(1 << 20);
  z_stream z{};
  deflateInit2(&z, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::uint64_t deflated = 0;
  for (auto _ : state) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      deflateReset(&z);
      int flush = Z_NO_FLUSH;
      while (flush != Z_FINISH) {
        in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(in.gcount());
        flush = in ? Z_NO_FLUSH : Z_FINISH;
        do {
          z.next_out = output.data();
          z.avail_out = static_cast<uInt>(output.size());
          deflate(&z, flush);
          deflated += output.size() - z.avail_out;
        } while (z.avail_out == 0);
      }
    }
  }
  deflateEnd(&z);
  state.counters["out_MB"] =
      static_cast<double>(deflated) / 1e6 / static_cast<double>(state.iterations());
  Report(state, folder);
}

// CPU seconds used by finished child processes so far (the zip runs).
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_InfoZip(benchmark::State& state, int which) {
  const BenchFolder& folder = Folder(which);
  const fs::path archive = folder.path.string() + "_infozip.zip";
  const std::string command =
      "cd '" + folder.path.string() + "' && zip -q -3 -P pinewood -r '" + archive.string() + "' .";
  const double childCpuBefore = ChildCpuSeconds();
  std::uintmax_t outBytes = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("zip failed (is Info-ZIP installed?)");
      break;
    }
    state.PauseTiming();
    outBytes = fs::file_size(archive);
    fs::remove(archive);
    state.ResumeTiming();
  }
  state.counters["zip_cpu_s"] = ChildCpuSeconds() - childCpuBefore;
  state.counters["out_MB"] = static_cast<double>(outBytes) / 1e6;
  Report(state, folder);
}

// One timed run each by default; --benchmark_repetitions=N for more.
void OneRun(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);
}

BENCHMARK_CAPTURE(BM_PackFolder, binaries, 0)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_PackFolder, small1000, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_PackFolder, small10000, 2)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_ZlibLevel3, binaries, 0)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_ZlibLevel3, small1000, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_ZlibLevel3, small10000, 2)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_InfoZip, binaries, 0)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_InfoZip, small1000, 1)->Apply(OneRun);
BENCHMARK_CAPTURE(BM_InfoZip, small10000, 2)->Apply(OneRun);

}  // namespace

BENCHMARK_MAIN();
