#pragma once

// The lane vector of the vector kernels, for the instruction set the including file is compiled
// for (LOBEVIEW_LANES_AVX2, LOBEVIEW_LANES_SSE2, or neither: plain code, one lane). Everything is
// internal to the including file, so the copies built for different instruction sets never meet.

#include <cmath>

#if defined(LOBEVIEW_LANES_AVX2) || defined(LOBEVIEW_LANES_SSE2)
#include <immintrin.h>
#endif

namespace lobeview::lanes {
namespace {

// A lane vector in the compiler's vector extension: the arithmetic and the comparisons are
// written once; only the width, the square root and reading a mask's bits name an instruction
// set. Masks have all bits set in a lane where true.
#if defined(LOBEVIEW_LANES_AVX2)
constexpr int width = 4;
#elif defined(LOBEVIEW_LANES_SSE2)
constexpr int width = 2;
#else
constexpr int width = 1;  // plain code, one lane at a time
#endif
using V = double __attribute__((vector_size(width * sizeof(double))));
using Mask = long long __attribute__((vector_size(width * sizeof(double))));

inline V load(const double* p) {
  V a;
  __builtin_memcpy(&a, p, sizeof a);
  return a;
}
inline void store(double* p, V a) {
  __builtin_memcpy(p, &a, sizeof a);
}
inline V set1(double a) {
  V v;
  for (int i = 0; i < width; ++i) v[i] = a;  // a broadcast; adding to zero would lose -0.0
  return v;
}
// 0, 1, 2, ... across the lanes, a constant.
inline V lane_numbers() {
  V v;
  for (int i = 0; i < width; ++i) v[i] = i;
  return v;
}
inline V sqrt(V a) {
#if defined(LOBEVIEW_LANES_AVX2)
  return _mm256_sqrt_pd(a);
#elif defined(LOBEVIEW_LANES_SSE2)
  return _mm_sqrt_pd(a);
#else
  return V{std::sqrt(a[0])};
#endif
}
inline unsigned bits(Mask mask) {
#if defined(LOBEVIEW_LANES_AVX2)
  return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask)));
#elif defined(LOBEVIEW_LANES_SSE2)
  return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask)));
#else
  return mask[0] != 0 ? 1u : 0u;
#endif
}
inline V abs(V a) {
  return reinterpret_cast<V>(reinterpret_cast<Mask>(a) & ~reinterpret_cast<Mask>(set1(-0.0)));
}
inline Mask lt(V a, V b) {
  return a < b;
}
inline Mask le(V a, V b) {
  return a <= b;
}
inline Mask eq(V a, V b) {
  return a == b;
}
inline Mask and_not(Mask a, Mask b) {
  return a & ~b;
}  // a and not b
inline V select(Mask mask, V a, V b) {
  return mask ? a : b;
}

}  // namespace
}  // namespace lobeview::lanes
