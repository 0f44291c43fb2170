// The SHA-256 block transform on the x86 SHA extensions (SHA-NI), chosen at run time when the CPU
// reports them. Built for every x86 target; the instructions are enabled for this function only,
// so the rest of the program still runs on CPUs without them.
#include "archive/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace archive::sha256_internal {
namespace {

#define VAULTLIFT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds: the working state is kept as the two halves that sha256rnds2 takes, ABEF and CDGH
// (from the highest lane down); each call does two rounds and swaps the roles of the halves.
VAULTLIFT_SHA_TARGET inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words,
                                            int group) {
  const auto* constants = reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group);
  __m128i constantsPlusWords = _mm_add_epi32(words, _mm_loadu_si128(constants));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, constantsPlusWords);
  constantsPlusWords = _mm_shuffle_epi32(constantsPlusWords, 0x0E);  // lanes 2 and 3 down
  abef = _mm_sha256rnds2_epu32(abef, cdgh, constantsPlusWords);
}

VAULTLIFT_SHA_TARGET void TransformShaExtensions(std::uint32_t state[8], const std::uint8_t* data,
                                                 std::size_t count) {
  // Message words are big-endian: reverse the bytes of each 32-bit lane.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

  // H0..H7 into ABEF and CDGH.
  const __m128i badc = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state)), 0xB1);
  const __m128i hgfe =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);

  for (; count > 0; --count, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    // Four registers hold the last 16 schedule words, W[t-16..t-13] in words[t/4 % 4] and so on.
    __m128i words[4];
    for (int i = 0; i < 4; ++i) {
      words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                  byteSwap);
    }
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      __m128i& next = words[group & 3];
      if (group >= 4) {
        const __m128i& previous = words[(group + 3) & 3];
        next = _mm_sha256msg1_epu32(next, words[(group + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(previous, words[(group + 2) & 3], 4));
        next = _mm_sha256msg2_epu32(next, previous);
      }
      FourRounds(abef, cdgh, next, group);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  // ABEF and CDGH back into H0..H7.
  const __m128i abefReversed = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(abefReversed, ghcd, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(ghcd, abefReversed, 8));
}

bool CpuHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return ssse3 && sse41 && (ebx & bit_SHA) != 0;
}

}  // namespace

BlockTransform ShaExtensionTransform() {
  static const BlockTransform transform = CpuHasShaExtensions() ? TransformShaExtensions : nullptr;
  return transform;
}

}  // namespace archive::sha256_internal

#else  // another architecture: the portable transform only

namespace archive::sha256_internal {

BlockTransform ShaExtensionTransform() { return nullptr; }

}  // namespace archive::sha256_internal

#endif
