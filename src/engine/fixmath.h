// Integer arithmetic of the geometry, with every width spelled out.
//
// Results must be bit-identical on every machine (demos and lock-step games
// replay them), and signed overflow must never be left to the compiler.
//  - Where a 32-bit wrap-around is part of the result, the Wrap* helpers do it
//    through unsigned arithmetic.
//  - Products and sums that would not fit are taken in 64 bits (Mul64), and
//    narrowed with Narrow32 only where the result is stored in 32 bits.
//  - Shifts of negative values are arithmetic (C++20 defines >> that way);
//    left shifts go through unsigned so that shifted-out bits simply vanish.
//  - Division truncates toward zero; a zero divisor yields 0 and the single
//    overflowing quotient (minimum / -1) wraps, so no input can trap.
#pragma once

#include <cstdint>

inline int32_t Narrow32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// A shift by the width or more leaves nothing.
inline int32_t WrapShl(int32_t a, int n) { return n >= 32 ? 0 : int32_t(uint32_t(a) << n); }

inline int64_t Mul64(int32_t a, int32_t b) { return int64_t(a) * int64_t(b); }
// 64-bit arithmetic that wraps: the same result wherever it fits, defined
// where coordinates near the 32-bit limits would carry it past 63 bits.
inline int64_t WrapMul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t WrapAdd64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t WrapSub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t Shl64(int64_t a, int n) { return n >= 64 ? 0 : int64_t(uint64_t(a) << n); }

inline int32_t Sar32(int32_t a, int n) { return a >> n; }
inline int64_t Sar64(int64_t a, int n) { return a >> n; }

// |a| as an unsigned value, defined for the minimum too.
inline uint32_t UAbs32(int32_t a) { return a < 0 ? 0u - uint32_t(a) : uint32_t(a); }
inline int64_t Abs64(int64_t a) { return a < 0 ? -a : a; }

inline int64_t DivTrunc64(int64_t n, int64_t d) {
  if (d == 0) return 0;
  if (d == -1) return int64_t(0ull - uint64_t(n));
  return n / d;
}
// A 64-bit dividend over a 32-bit divisor, quotient kept to 32 bits.
inline int32_t DivTrunc32(int64_t n, int64_t d) { return Narrow32(DivTrunc64(n, d)); }

// (a * b) >> n with a 64-bit product, narrowed to 32 bits.
inline int32_t MulShr(int32_t a, int32_t b, int n) { return Narrow32(Mul64(a, b) >> n); }

// Sign test of two values: true when exactly one is negative.
inline bool SignsDiffer(int64_t a, int64_t b) { return (a < 0) != (b < 0); }

// Wider intermediates for the few products of products (a ray parameter
// times a velocity); narrowed once at the end.
__extension__ typedef __int128 Int128;

inline int64_t DivTrunc128(Int128 n, Int128 d) {
  if (d == 0) return 0;
  return int64_t(uint64_t((unsigned __int128)(n / d)));
}
