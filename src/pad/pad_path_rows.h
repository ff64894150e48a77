// One row per way of making the pad's bytes, slowest first. Everything that
// lists the paths is made from these rows: the PadPath enumerators and
// kAllPadPaths, their names, the fill and fused compare each path runs and
// what the processor must have for it (pad/pad_generator.*), and the lists
// the tests and scripts take from `pad_paths --names`.
//
// X(PATH, NAME, BUILT, FILL, MATCH, RUNS_HERE, LACKS)
//   PATH       the PadPath enumerator
//   NAME       its name, as MKPAD_GENERATOR_PATH and the messages give it
//   BUILT      any: in every build; x86: in x86 builds, from an
//              instruction-set file of its own (pad_generator_*.cc)
//   FILL       its fill at this build's width (pad_generator_fill.h)
//   MATCH      its fused compare, or nullptr: the bytes are made, then
//              compared
//   RUNS_HERE  whether this processor can run it, asked once the processor's
//              features are read
//   LACKS      what the processor lacks when it cannot, or nullptr
//
//   kReference  one step per byte, front to back: what every path must match
//   kPortable   several independent scalar lanes; builds for any target
//   kAvx512     AVX-512 F and BW, with VNNI where the processor has it
//
// This file holds the rows alone and includes nothing.
#ifndef MKPAD_PAD_PAD_PATH_ROWS_H_
#define MKPAD_PAD_PAD_PATH_ROWS_H_

// clang-format off
#define MKPAD_PAD_PATHS(X)                                                     \
  X(kReference, "reference", any, FillPadReference, nullptr, true, nullptr)    \
  X(kPortable, "portable", any, FillPadPortable<kPadPortableLanes>, nullptr,   \
    true, nullptr)                                                             \
  X(kSse2, "sse2", x86, FillPadSse2<kPadVectorGroups>,                         \
    MatchPadSse2<kPadVectorGroups>, __builtin_cpu_supports("sse2"),            \
    "this processor lacks SSE2")                                               \
  X(kAvx2, "avx2", x86, FillPadAvx2<kPadVectorGroups>,                         \
    MatchPadAvx2<kPadVectorGroups>, __builtin_cpu_supports("avx2"),            \
    "this processor lacks AVX2")                                               \
  X(kAvx512, "avx512", x86,                                                    \
    PadAvx512UsesVnni() ? FillPadAvx512Vnni<kPadAvx512Groups>                  \
                        : FillPadAvx512<kPadAvx512Groups>,                     \
    PadAvx512UsesVnni() ? MatchPadAvx512Vnni<kPadAvx512Groups>                 \
                        : MatchPadAvx512<kPadAvx512Groups>,                    \
    __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"),   \
    "this processor lacks AVX-512 F and BW")
// clang-format on

#endif  // MKPAD_PAD_PAD_PATH_ROWS_H_
