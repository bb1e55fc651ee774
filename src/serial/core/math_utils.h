// The constant tables and fixed-point logarithms of the shortest-decimal
// formatters: powers of ten, the 126-bit multipliers g(k) ~ 10^-k, and
// floor(log10(2^q)), floor(log10(3/4 * 2^q)) and floor(log2(10^e)) without
// floating point.
#pragma once

#include <cstdint>

namespace quarlo::core {

class MathUtils {
 public:
  /// Smallest and largest decimal exponent k with a multiplier g(k).
  static constexpr int kMinK = -324;
  static constexpr int kMaxK = 292;

  /// 10^e, for 0 <= e <= 17.
  static std::uint64_t pow10(int e) { return kPow10[e]; }

  /// The upper bits (g >> 63) of g(k) = floor(10^-k / 2^r) + 1, where r puts
  /// g(k) in [2^125, 2^126); kMinK <= k <= kMaxK.
  static std::uint64_t g1(int k) { return kG[static_cast<std::ptrdiff_t>(2) * (k - kMinK)]; }
  /// The lower 63 bits of g(k).
  static std::uint64_t g0(int k) { return kG[2 * (k - kMinK) + 1]; }

  /// The upper 64 bits of the 128-bit product x * y.
  static std::uint64_t multiplyHigh(std::uint64_t x, std::uint64_t y) {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::uint64_t>((static_cast<Wide>(x) * y) >> 64);
  }

  /// floor(log10(2^q)), for -1500 < q < 1500.
  static int flog10pow2(int q) {
    return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083) >> 41);
  }
  /// floor(log10(3/4 * 2^q)), for -1500 < q < 1500.
  static int flog10threeQuartersPow2(int q) {
    return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083 - 274743187321) >> 41);
  }
  /// floor(log2(10^e)), for -400 < e < 400.
  static int flog2pow10(int e) {
    return static_cast<int>((static_cast<std::int64_t>(e) * 913124641741) >> 38);
  }

 private:
  static constexpr std::uint64_t kPow10[18] = {
      1ULL,
      10ULL,
      100ULL,
      1000ULL,
      10000ULL,
      100000ULL,
      1000000ULL,
      10000000ULL,
      100000000ULL,
      1000000000ULL,
      10000000000ULL,
      100000000000ULL,
      1000000000000ULL,
      10000000000000ULL,
      100000000000000ULL,
      1000000000000000ULL,
      10000000000000000ULL,
      100000000000000000ULL,
  };
  static const std::uint64_t kG[2 * (kMaxK - kMinK + 1)];
};

}  // namespace quarlo::core
