// The lambda of every bundled 20 x 20 amino-acid matrix in data/matrices, as
// this library computes it, recorded as exact bits. Any change of the
// operations or of their order shows up here; faster code must keep them.
#pragma once

#include <cstdint>

namespace test_support {

struct BundledLambda {
  const char *file;      // in data/matrices
  std::uint64_t bits;    // the returned double
  const char *decimal;   // the same value printed with %.17g
};

inline constexpr BundledLambda kBundledLambdas[] = {
    {"BLOSUM45", 0x3fcde26595dccec4, "0.23347158257967326"},
    {"BLOSUM50", 0x3fce551e131e7088, "0.23697257932224525"},
    {"BLOSUM62", 0x3fd4bcf16a672ca6, "0.3240321673481027"},
    {"BLOSUM80", 0x3fcda5f081bbb9f0, "0.23162657103189543"},
    {"BLOSUM90", 0x3fd5df93b4e5abaa, "0.341771055848478"},
    {"PAM30", 0x3fd62f4e4116654a, "0.34663730961036221"},
    {"PAM70", 0x3fd5e4f10e4b5313, "0.34209848781510849"},
    // Every root in its range implies a negative letter probability.
    {"PAM250", 0xbff0000000000000, "-1"},
};

// The evaluations BLOSUM62's whole solve makes: 402 determinants and 590
// inverse sums (the root scan stops at its root, bisections included).
inline constexpr long long kBlosum62Evaluations = 992;

}  // namespace test_support
