#include "geometry/ray_lanes.h"

#include "geometry/block_potential.h"

// The plain copy of the kernel, for any processor.
#define LOBEVIEW_LANES_NAMESPACE portable
#include "geometry/ray_lanes_kernel.h"
#undef LOBEVIEW_LANES_NAMESPACE

namespace lobeview::ray_lanes {

#ifdef LOBEVIEW_LANES_X86_64
namespace sse2 {
StepFunction step_for(const Body& body);
void sin_cos(int n, const double* x, double* sin_x, double* cos_x);
void sinh_nodes(int n, const double* t, const double* rule_weights, double mu, double w,
                double origin, double toward, double* x, double* weight);
}  // namespace sse2
namespace avx2 {
StepFunction step_for(const Body& body);
void sin_cos(int n, const double* x, double* sin_x, double* cos_x);
void sinh_nodes(int n, const double* t, const double* rule_weights, double mu, double w,
                double origin, double toward, double* x, double* weight);
}  // namespace avx2
#endif

bool path_available(Path path) {
  switch (path) {
    case Path::Portable:
      return true;
#ifdef LOBEVIEW_LANES_X86_64
    case Path::Sse2:
      return true;
    case Path::Avx2:
      return fastest_path() == MarchPath::Avx2;
#endif
    default:
      return false;
  }
}

StepFunction step_function(const Body& body, Path path) {
  switch (path) {
#ifdef LOBEVIEW_LANES_X86_64
    case Path::Avx2:
      return avx2::step_for(body);
    case Path::Sse2:
      return sse2::step_for(body);
#endif
    default:
      return portable::step_for(body);
  }
}

StepFunction step_function(const Body& body) {
#ifdef LOBEVIEW_LANES_X86_64
  // The same processor test as the marches'.
  return step_function(body, fastest_path() == MarchPath::Avx2 ? Path::Avx2 : Path::Sse2);
#else
  return portable::step_for(body);
#endif
}

namespace {

// The path step_function(body) takes.
Path fastest() {
#ifdef LOBEVIEW_LANES_X86_64
  return fastest_path() == MarchPath::Avx2 ? Path::Avx2 : Path::Sse2;
#else
  return Path::Portable;
#endif
}

}  // namespace

SinCosFunction sin_cos_function(Path path) {
  switch (path) {
#ifdef LOBEVIEW_LANES_X86_64
    case Path::Avx2:
      return &avx2::sin_cos;
    case Path::Sse2:
      return &sse2::sin_cos;
#endif
    default:
      return &portable::sin_cos;
  }
}

SinhNodesFunction sinh_nodes_function(Path path) {
  switch (path) {
#ifdef LOBEVIEW_LANES_X86_64
    case Path::Avx2:
      return &avx2::sinh_nodes;
    case Path::Sse2:
      return &sse2::sinh_nodes;
#endif
    default:
      return &portable::sinh_nodes;
  }
}

SinCosFunction sin_cos_function() {
  return sin_cos_function(fastest());
}

SinhNodesFunction sinh_nodes_function() {
  return sinh_nodes_function(fastest());
}

}  // namespace lobeview::ray_lanes
