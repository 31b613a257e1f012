// Lanes: the element types the LU and inverse kernels are written over. A
// plain double is one lane; Vec2 and Vec4 (GCC vector extensions) hold the
// same quantity for 2 or 4 independent problems side by side. Every
// arithmetic operation and comparison acts on each lane exactly as on a
// double (IEEE add, sub, mul and div are exact per lane; an ordered
// comparison is false for NaN, != is true), and `cond ? x : y` picks per
// lane, so one source serves the scalar and the batched paths.
#pragma once

#include <cmath>
#include <cstdint>

// Vec4 values pass only between functions inlined into the one that runs
// them (every function here is always_inline), so the note that their
// calling convention differs without AVX does not apply.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Arrays of these must be aligned to their size (see lanes_at).
typedef double Vec2 __attribute__((vector_size(16)));
typedef double Vec4 __attribute__((vector_size(32)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));
typedef std::int64_t Mask4 __attribute__((vector_size(32)));

template <class V>
struct Lanes;

template <>
struct Lanes<double> {
  static const int kCount = 1;
  typedef bool Mask;
};
template <>
struct Lanes<Vec2> {
  static const int kCount = 2;
  typedef Mask2 Mask;
};
template <>
struct Lanes<Vec4> {
  static const int kCount = 4;
  typedef Mask4 Mask;
};

// Lane l of v.
__attribute__((always_inline)) inline double lane(double v, int) { return v; }
template <class V>
__attribute__((always_inline)) inline double lane(const V &v, int l) {
  return v[l];
}

__attribute__((always_inline)) inline void set_lane(double &v, int, double x) { v = x; }
template <class V>
__attribute__((always_inline)) inline void set_lane(V &v, int l, double x) {
  v[l] = x;
}

// x in every lane.
template <class V>
__attribute__((always_inline)) inline V broadcast(double x) {
  return V{} + x;
}
template <>
__attribute__((always_inline)) inline double broadcast<double>(double x) {
  return x;
}

// |v| per lane: the sign bit cleared, as fabs.
__attribute__((always_inline)) inline double magnitude(double v) { return std::fabs(v); }
template <class V>
__attribute__((always_inline)) inline V magnitude(const V &v) {
  typedef typename Lanes<V>::Mask M;
  const M sign = M{} + static_cast<std::int64_t>(0x7fffffffffffffffLL);
  return reinterpret_cast<V>(reinterpret_cast<M>(v) & sign);
}

// True when the condition holds in some lane.
__attribute__((always_inline)) inline bool any_lane(bool m) { return m; }
template <class M>
__attribute__((always_inline)) inline bool any_lane(const M &m) {
  std::int64_t some = 0;  // the lanes' masks or'ed, with no branch per lane
  for (int l = 0; l < static_cast<int>(sizeof(M) / sizeof(m[0])); l++) some |= m[l];
  return some != 0;
}

// Doubles of slack a block needs so that lanes_at finds an aligned start.
const int kLaneSlack = 3;

// The first address at or after `p` (a double's address) aligned to the
// size of V, as the AVX instructions on Vec4 need,
// 1-based: element 1 of the result is there.
template <class V>
__attribute__((always_inline)) inline V *lanes_at(double *p) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  at = (at + sizeof(V) - 1) / sizeof(V) * sizeof(V);  // alignof(Vec4) is 16 without AVX
  return reinterpret_cast<V *>(at) - 1;
}
