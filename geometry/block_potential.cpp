#include "geometry/block_potential.h"

#include <cassert>

#include "geometry/roche.h"
#include "geometry/scans.h"

// LOBEVIEW_NO_VECTOR_KERNELS builds what a processor without them runs, for testing it here.
#if defined(__x86_64__) && !defined(LOBEVIEW_NO_VECTOR_KERNELS)
#include <immintrin.h>
#define LOBEVIEW_X86_64 1
#endif

namespace lobeview {
namespace {

// Plain code, one sample after another: the block marches on any processor.
void axis_portable(double q, const AxisLine& line, int first, int n, double* out) {
  for (int k = 0; k < n; ++k) {
    const double d = sample_distance(first + k);
    out[k] =
        roche_potential(q, line.base_x + line.direction_x * d, line.base_y + line.direction_y * d,
                        line.base_z + line.direction_z * d);
  }
}

void ray_portable(double q, double x0, double s, double c, const double* r, int n, double* out) {
  for (int k = 0; k < n; ++k) out[k] = roche_potential(q, r[k] * c + x0, 0.0, r[k] * s);
}

#ifdef LOBEVIEW_X86_64

// The lanes below spell out roche_potential term by term:
//   r1 = sqrt((x*x + y*y) + z*z), r2 = sqrt(((1-x)*(1-x) + y*y) + z*z),
//   (1/r1 + q*(1/r2 - x)) + ((q+1)/2) * (x*x + y*y).
// A square computed once and used twice has the same bits as computing it twice; (q+1)/2 is the
// same for every sample and is computed once in scalar code.

// SSE2 is part of every x86-64 processor: two lanes.
inline __m128d potential_sse2(__m128d q, __m128d half, __m128d x, __m128d y, __m128d z) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d xx = _mm_mul_pd(x, x);
  const __m128d yy = _mm_mul_pd(y, y);
  const __m128d zz = _mm_mul_pd(z, z);
  const __m128d r1 = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(xx, yy), zz));
  const __m128d u = _mm_sub_pd(one, x);
  const __m128d r2 = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(u, u), yy), zz));
  const __m128d left =
      _mm_add_pd(_mm_div_pd(one, r1), _mm_mul_pd(q, _mm_sub_pd(_mm_div_pd(one, r2), x)));
  return _mm_add_pd(left, _mm_mul_pd(half, _mm_add_pd(xx, yy)));
}

void axis_sse2(double q, const AxisLine& line, int first, int n, double* out) {
  const __m128d vq = _mm_set1_pd(q);
  const __m128d half = _mm_set1_pd((q + 1.0) / 2.0);
  const __m128d steps = _mm_set1_pd(10000.0);
  const __m128d bx = _mm_set1_pd(line.base_x), dx = _mm_set1_pd(line.direction_x);
  const __m128d by = _mm_set1_pd(line.base_y), dy = _mm_set1_pd(line.direction_y);
  const __m128d bz = _mm_set1_pd(line.base_z), dz = _mm_set1_pd(line.direction_z);
  // Sample indices as doubles are exact integers; i / 10000 is then the scalar quotient.
  __m128d index = _mm_set_pd(first + 1.0, first + 0.0);
  const __m128d two = _mm_set1_pd(2.0);
  for (int k = 0; k < n; k += 2) {
    const __m128d d = _mm_div_pd(index, steps);
    const __m128d x = _mm_add_pd(bx, _mm_mul_pd(dx, d));
    const __m128d y = _mm_add_pd(by, _mm_mul_pd(dy, d));
    const __m128d z = _mm_add_pd(bz, _mm_mul_pd(dz, d));
    _mm_storeu_pd(out + k, potential_sse2(vq, half, x, y, z));
    index = _mm_add_pd(index, two);
  }
}

void ray_sse2(double q, double x0, double s, double c, const double* r, int n, double* out) {
  const __m128d vq = _mm_set1_pd(q);
  const __m128d half = _mm_set1_pd((q + 1.0) / 2.0);
  const __m128d vx0 = _mm_set1_pd(x0), vs = _mm_set1_pd(s), vc = _mm_set1_pd(c);
  const __m128d zero = _mm_setzero_pd();
  for (int k = 0; k < n; k += 2) {
    const __m128d radius = _mm_loadu_pd(r + k);
    const __m128d x = _mm_add_pd(_mm_mul_pd(radius, vc), vx0);
    const __m128d z = _mm_mul_pd(radius, vs);
    _mm_storeu_pd(out + k, potential_sse2(vq, half, x, zero, z));
  }
}

// AVX2, where the processor has it: four lanes. The target enables AVX2 alone, not FMA, and the
// build forbids contraction, so no multiply-add is ever fused.
#define LOBEVIEW_AVX2 __attribute__((target("avx2")))

LOBEVIEW_AVX2 inline __m256d potential_avx2(__m256d q, __m256d half, __m256d x, __m256d y,
                                            __m256d z) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d xx = _mm256_mul_pd(x, x);
  const __m256d yy = _mm256_mul_pd(y, y);
  const __m256d zz = _mm256_mul_pd(z, z);
  const __m256d r1 = _mm256_sqrt_pd(_mm256_add_pd(_mm256_add_pd(xx, yy), zz));
  const __m256d u = _mm256_sub_pd(one, x);
  const __m256d r2 = _mm256_sqrt_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(u, u), yy), zz));
  const __m256d left = _mm256_add_pd(_mm256_div_pd(one, r1),
                                     _mm256_mul_pd(q, _mm256_sub_pd(_mm256_div_pd(one, r2), x)));
  return _mm256_add_pd(left, _mm256_mul_pd(half, _mm256_add_pd(xx, yy)));
}

LOBEVIEW_AVX2 void axis_avx2(double q, const AxisLine& line, int first, int n, double* out) {
  const __m256d vq = _mm256_set1_pd(q);
  const __m256d half = _mm256_set1_pd((q + 1.0) / 2.0);
  const __m256d steps = _mm256_set1_pd(10000.0);
  const __m256d bx = _mm256_set1_pd(line.base_x), dx = _mm256_set1_pd(line.direction_x);
  const __m256d by = _mm256_set1_pd(line.base_y), dy = _mm256_set1_pd(line.direction_y);
  const __m256d bz = _mm256_set1_pd(line.base_z), dz = _mm256_set1_pd(line.direction_z);
  const double f = first;
  __m256d index = _mm256_set_pd(f + 3.0, f + 2.0, f + 1.0, f);
  const __m256d four = _mm256_set1_pd(4.0);
  for (int k = 0; k < n; k += 4) {
    const __m256d d = _mm256_div_pd(index, steps);
    const __m256d x = _mm256_add_pd(bx, _mm256_mul_pd(dx, d));
    const __m256d y = _mm256_add_pd(by, _mm256_mul_pd(dy, d));
    const __m256d z = _mm256_add_pd(bz, _mm256_mul_pd(dz, d));
    _mm256_storeu_pd(out + k, potential_avx2(vq, half, x, y, z));
    index = _mm256_add_pd(index, four);
  }
}

LOBEVIEW_AVX2 void ray_avx2(double q, double x0, double s, double c, const double* r, int n,
                            double* out) {
  const __m256d vq = _mm256_set1_pd(q);
  const __m256d half = _mm256_set1_pd((q + 1.0) / 2.0);
  const __m256d vx0 = _mm256_set1_pd(x0), vs = _mm256_set1_pd(s), vc = _mm256_set1_pd(c);
  const __m256d zero = _mm256_setzero_pd();
  for (int k = 0; k < n; k += 4) {
    const __m256d radius = _mm256_loadu_pd(r + k);
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(radius, vc), vx0);
    const __m256d z = _mm256_mul_pd(radius, vs);
    _mm256_storeu_pd(out + k, potential_avx2(vq, half, x, zero, z));
  }
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif  // LOBEVIEW_X86_64

}  // namespace

std::string_view path_name(MarchPath path) {
  switch (path) {
    case MarchPath::Scalar:
      return "scalar";
    case MarchPath::Portable:
      return "portable";
    case MarchPath::Sse2:
      return "sse2";
    case MarchPath::Avx2:
      return "avx2";
  }
  return "unknown";
}

std::vector<MarchPath> available_paths() {
  std::vector<MarchPath> paths{MarchPath::Scalar, MarchPath::Portable};
#ifdef LOBEVIEW_X86_64
  paths.push_back(MarchPath::Sse2);
  if (cpu_has_avx2()) paths.push_back(MarchPath::Avx2);
#endif
  return paths;
}

MarchPath fastest_path() {
#ifdef LOBEVIEW_X86_64
  return cpu_has_avx2() ? MarchPath::Avx2 : MarchPath::Sse2;
#else
  // Without vector kernels the blocks gain nothing over the one-at-a-time marches.
  return MarchPath::Scalar;
#endif
}

BlockPotential::BlockPotential(double mass_ratio, MarchPath path)
    : mass_ratio_(mass_ratio), path_(path) {
  assert(path != MarchPath::Scalar);
}

void BlockPotential::axis(const AxisLine& line, int first, int n, double* out) const {
  assert(n % block_granule == 0);
  switch (path_) {
#ifdef LOBEVIEW_X86_64
    case MarchPath::Avx2:
      return axis_avx2(mass_ratio_, line, first, n, out);
    case MarchPath::Sse2:
      return axis_sse2(mass_ratio_, line, first, n, out);
#endif
    default:
      return axis_portable(mass_ratio_, line, first, n, out);
  }
}

void BlockPotential::ray(double x0, double s, double c, const double* r, int n, double* out) const {
  assert(n % block_granule == 0);
  switch (path_) {
#ifdef LOBEVIEW_X86_64
    case MarchPath::Avx2:
      return ray_avx2(mass_ratio_, x0, s, c, r, n, out);
    case MarchPath::Sse2:
      return ray_sse2(mass_ratio_, x0, s, c, r, n, out);
#endif
    default:
      return ray_portable(mass_ratio_, x0, s, c, r, n, out);
  }
}

double BlockPotential::operator()(double x, double y, double z) const {
  return roche_potential(mass_ratio_, x, y, z);
}

}  // namespace lobeview
