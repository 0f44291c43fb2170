// Throughput of our MD5 and SHA-256 (both transforms) beside OpenSSL's on the same buffers, and of
// ComputeFileDigests on a cached file for several read sizes (the choice of its read size).
//   build/release/bench/digests_bench [--benchmark_filter=REGEX]
// OpenSSL picks its own SHA-256 code from the CPU; OPENSSL_ia32cap=":~0x20000000" in the
// environment hides the SHA extensions from it, to compare with our portable transform.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/file_digests.h"
#include "archive/md5.h"
#include "archive/sha256.h"
#include "platform/file.h"

namespace {

const std::vector<std::uint8_t>& Buffer(std::size_t size) {
  static std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes(1 << 20);
    std::mt19937 random(1);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  if (size > buffer.size()) std::abort();
  return buffer;
}

void BufferSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
}

template <typename Digest>
void RunOurs(benchmark::State& state, Digest& digest) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Buffer(size).data();
  for (auto _ : state) {
    digest.Init();
    digest.Update(data, static_cast<std::uint32_t>(size));
    digest.Final();
    benchmark::DoNotOptimize(digest.digest());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_OurMd5(benchmark::State& state) {
  archive::CMD5 md5;
  RunOurs(state, md5);
}
BENCHMARK(BM_OurMd5)->Apply(BufferSizes);

void BM_OurSha256Portable(benchmark::State& state) {
  archive::SHA256 sha256(archive::Sha256Engine::kPortable);
  RunOurs(state, sha256);
}
BENCHMARK(BM_OurSha256Portable)->Apply(BufferSizes);

void BM_OurSha256ShaExtensions(benchmark::State& state) {
  archive::SHA256 sha256(archive::Sha256Engine::kFastest);
  if (!sha256.UsesShaExtensions()) {
    state.SkipWithError("this CPU has no SHA extensions");
    return;
  }
  RunOurs(state, sha256);
}
BENCHMARK(BM_OurSha256ShaExtensions)->Apply(BufferSizes);

// OpenSSL through EVP with the algorithm fetched once and one context reused, as a careful caller
// would use it.
void RunOpenssl(benchmark::State& state, const char* algorithm) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Buffer(size).data();
  EVP_MD* md = EVP_MD_fetch(nullptr, algorithm, nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(context, md, nullptr);
    EVP_DigestUpdate(context, data, size);
    EVP_DigestFinal_ex(context, digest, &digestSize);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  EVP_MD_free(md);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_OpensslMd5(benchmark::State& state) { RunOpenssl(state, "MD5"); }
BENCHMARK(BM_OpensslMd5)->Apply(BufferSizes);

void BM_OpensslSha256(benchmark::State& state) { RunOpenssl(state, "SHA256"); }
BENCHMARK(BM_OpensslSha256)->Apply(BufferSizes);

// ComputeFileDigests over a 64 MiB file that the first pass brings into the page cache, so that
// the figures show the cost of the reads and of hashing, not of the disk. Argument: the read size.
class CachedFile {
 public:
  CachedFile() : path_(std::filesystem::temp_directory_path() / "vaultlift_digests_bench.bin") {
    std::ofstream out(path_, std::ios::binary);
    const auto& chunk = Buffer(1 << 20);
    for (int i = 0; i < 64; ++i) {
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<long>(chunk.size()));
    }
  }
  ~CachedFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }
  static constexpr std::int64_t kSize = std::int64_t{64} << 20;

 private:
  std::filesystem::path path_;
};

void BM_ComputeFileDigests(benchmark::State& state) {
  static CachedFile cached;
  platform::File file;
  if (platform::OpenFile(cached.path(), platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting,
                         platform::kShareRead | platform::kShareWrite, file) != 0) {
    state.SkipWithError("cannot open the benchmark file");
    return;
  }
  const auto readSize = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    archive::DigestTexts texts;
    archive::file_digests_internal::ComputeFileDigestsWithReadSize(texts, file, readSize);
    benchmark::DoNotOptimize(texts);
  }
  state.SetBytesProcessed(state.iterations() * CachedFile::kSize);
  state.SetLabel(readSize == archive::file_digests_internal::kReadSize ? "chosen" : "");
}
// CPU time (user and system, the reads included) decides: wall time on a shared machine mostly
// measures the other processes.
BENCHMARK(BM_ComputeFileDigests)
    ->RangeMultiplier(2)
    ->Range(4 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
