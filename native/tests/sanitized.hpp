#pragma once
// The sanitizers slow a test several times over. The stress tests take fewer rounds there,
// still enough for every check they make, so that a loaded two-core machine keeps them well
// inside their time limit.
namespace hullscope::testing_support {

#ifdef HULLSCOPE_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// `plain` rounds in a plain build, `sanitized` under the sanitizers.
constexpr int rounds_for_build(int plain, int sanitized) { return kSanitized ? sanitized : plain; }

}  // namespace hullscope::testing_support
