#pragma once

// The Roche potential evaluated for several march samples at once. The samples of a march are
// known before it starts and independent of each other, so the vector units can evaluate them
// side by side; each lane does the operations of roche_potential in the same order (no fused
// multiply-add, correctly rounded division and square root), so every lane carries the same bits
// as the scalar expression.

#include <string_view>
#include <vector>

namespace lobeview {

// How the marches run: one evaluation at a time (the reference every other path must equal bit
// for bit), or in blocks evaluated by plain scalar code, by SSE2 or by AVX2.
enum class MarchPath { Scalar, Portable, Sse2, Avx2 };

std::string_view path_name(MarchPath path);

// The paths this build and this processor can run, Scalar first.
std::vector<MarchPath> available_paths();

// The fastest available path, decided once per process (the only state of the core).
MarchPath fastest_path();

// Samples base + direction * (i / 10000) of a march along a coordinate axis, each direction
// component 0, 1 or -1. Multiplying by them and adding a base of 0 or 1 is exact, so the samples
// equal the scalar marches' coordinates bit for bit.
struct AxisLine {
  double base_x, base_y, base_z;
  double direction_x, direction_y, direction_z;
};

// Every block the marches hand to the kernels is a whole number of these, so both vector widths
// run without a scalar tail.
inline constexpr int block_granule = 4;

// The potential of one mass ratio over blocks of march samples. `n` is a multiple of
// block_granule and `out` holds n values.
class BlockPotential {
 public:
  // `path` is Portable, Sse2 or Avx2 and must be available.
  BlockPotential(double mass_ratio, MarchPath path);

  // out[k] = roche_potential(q, sample first + k of the line).
  void axis(const AxisLine& line, int first, int n, double* out) const;

  // out[k] = roche_potential(q, r[k] * c + x0, 0, r[k] * s).
  void ray(double x0, double s, double c, const double* r, int n, double* out) const;

  double operator()(double x, double y, double z) const;

  double mass_ratio() const { return mass_ratio_; }

 private:
  double mass_ratio_;
  MarchPath path_;
};

// A block potential that counts the samples it evaluates, so that the benchmarks and tests can
// compare the paths by their evaluations.
struct CountingBlocks {
  BlockPotential blocks;
  long* count;
  void axis(const AxisLine& line, int first, int n, double* out) const {
    *count += n;
    blocks.axis(line, first, n, out);
  }
  void ray(double x0, double s, double c, const double* r, int n, double* out) const {
    *count += n;
    blocks.ray(x0, s, c, r, n, out);
  }
  double operator()(double x, double y, double z) const {
    ++*count;
    return blocks(x, y, z);
  }
};

}  // namespace lobeview
