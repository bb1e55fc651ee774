// A word-at-a-time scan over the plain run of a JSON string: the bytes that
// both the parser and the escaping copy unchanged. Eight bytes are checked
// per step; a tail shorter than a word is checked by reading the text's last
// eight bytes again, and only texts shorter than a word byte by byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarlo::core {

namespace detail {

// stop[asciiOnly][byte]: whether the byte ends a plain run.
struct StopTable {
  bool stop[2][256] = {};
  constexpr StopTable() {
    for (int c = 0; c < 256; ++c) {
      stop[0][c] = c < 0x20 || c == '"' || c == '\\';
      stop[1][c] = stop[0][c] || c >= 0x80;
    }
  }
};
inline constexpr StopTable kStops{};

inline constexpr bool kWords = std::endian::native == std::endian::little;

// The high bit of each stop byte of the word x (little-endian); `high` is
// 0x80.. when bytes of 0x80 or more stop. A borrow can mark bytes above a
// true stop only, so the lowest mark is the first stop.
inline std::uint64_t stopMask(std::uint64_t x, std::uint64_t high) noexcept {
  constexpr std::uint64_t k01 = 0x0101010101010101u;
  constexpr std::uint64_t k80 = 0x8080808080808080u;
  const auto zero = [](std::uint64_t v) { return (v - k01) & ~v & k80; };
  return ((x - 0x20 * k01) & ~x & k80) | zero(x ^ (0x22 * k01)) | zero(x ^ (0x5C * k01)) |
         (x & high);
}

inline std::uint64_t load(const unsigned char* p) noexcept {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

inline std::size_t firstMarked(std::uint64_t m) noexcept {
  return static_cast<std::size_t>(std::countr_zero(m) >> 3);
}

}  // namespace detail

/// The first position from `i` on (or `n`) of a byte that is a control
/// character (below 0x20), a quote or a backslash, or, when `asciiOnly`, a
/// byte of 0x80 or more. Reads p[i, n) and, when n is 8 or more, p[n-8, n).
inline std::size_t plainJsonRunEnd(const unsigned char* p, std::size_t i, std::size_t n,
                                   bool asciiOnly) noexcept {
  using namespace detail;
  if constexpr (kWords) {
    if (n >= 8) {
      const std::uint64_t high = asciiOnly ? 0x8080808080808080u : 0;
      for (; i + 8 <= n; i += 8) {
        if (const std::uint64_t m = stopMask(load(p + i), high)) return i + firstMarked(m);
      }
      if (i >= n) return n;
      // The last word again, without the bytes before i.
      const std::size_t back = i - (n - 8);
      const std::uint64_t m = stopMask(load(p + n - 8), high) & (~std::uint64_t{0} << (8 * back));
      return m ? n - 8 + firstMarked(m) : n;
    }
  }
  const bool* stop = kStops.stop[asciiOnly ? 1 : 0];
  while (i < n && !stop[p[i]]) ++i;
  return i;
}

/// plainJsonRunEnd(p, i, n, asciiOnly), copying the run p[i, end) to out[0,
/// end - i) on the way. It may also write out[end - i, n - i) (bytes of the
/// text), so `out` needs room for n - i units. Unit is a one-byte type.
/// Texts shorter than a word are copied byte by byte: for the short keys and
/// words of most documents that is the cheaper way; with SSE2, texts of 16
/// bytes or more are scanned sixteen bytes at a step before the words.
template <class Unit>
[[gnu::always_inline]] inline std::size_t copyPlainJsonRun(Unit* out, const unsigned char* p,
                                                           std::size_t i, std::size_t n,
                                                           bool asciiOnly) noexcept {
  static_assert(sizeof(Unit) == 1);
  using namespace detail;
  const std::size_t start = i;
  if constexpr (kWords) {
    if (n - i >= 8) {
#if defined(__SSE2__)
      // Longer texts, sixteen bytes at a step first.
      if (n - i >= 16) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i low = _mm_set1_epi8(0x1F);
        for (; i + 16 <= n; i += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - start)), v);
          const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, low), low);
          int mask = _mm_movemask_epi8(_mm_or_si128(
              _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)), control));
          if (asciiOnly) mask |= _mm_movemask_epi8(v);
          if (mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
      }
#endif
      const std::uint64_t high = asciiOnly ? 0x8080808080808080u : 0;
      for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = load(p + i);
        std::memcpy(out + (i - start), &x, 8);
        if (const std::uint64_t m = stopMask(x, high)) return i + firstMarked(m);
      }
      if (i >= n) return n;
      const std::size_t back = i - (n - 8);
      const std::uint64_t x = load(p + n - 8);
      std::memcpy(out + (n - 8 - start), &x, 8);
      const std::uint64_t m = stopMask(x, high) & (~std::uint64_t{0} << (8 * back));
      return m ? n - 8 + firstMarked(m) : n;
    }
  }
  const bool* stop = kStops.stop[asciiOnly ? 1 : 0];
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (stop[c]) return i;
    out[i - start] = static_cast<Unit>(c);
  }
  return n;
}

}  // namespace quarlo::core
