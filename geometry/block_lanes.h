#pragma once

// The block potential's vector kernels (block_kernel.h), one per instruction set.

#include "geometry/block_potential.h"

namespace lobeview::block_lanes {

namespace sse2 {
void axis(double q, const AxisLine& line, int first, int n, double* out);
void ray(double q, double x0, double s, double c, const double* r, int n, double* out);
}  // namespace sse2

namespace avx2 {
void axis(double q, const AxisLine& line, int first, int n, double* out);
void ray(double q, double x0, double s, double c, const double* r, int n, double* out);
}  // namespace avx2

}  // namespace lobeview::block_lanes
