// The seams through which the tests see and fail the thread starts.
#ifndef MKPAD_PAD_PAD_GENERATOR_THREADS_H_
#define MKPAD_PAD_PAD_GENERATOR_THREADS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

#include "pad/pad_generator.h"

namespace mkpad {

// Runs `work` on a new thread; throws std::system_error when it cannot.
using PadThreadStarter = std::function<std::thread(std::function<void()>)>;

// GeneratePadInChunks with the given way of starting threads.
void GeneratePadInChunksWith(PadPath path, uint32_t seed,
                             std::span<uint8_t> out, unsigned chunks,
                             const PadThreadStarter& start_thread);

// GeneratePad with the given path, split into `chunks` pieces from
// `threshold` bytes up, each piece but the first on a thread from
// `start_thread`.
void GeneratePadWith(PadPath path, uint32_t seed, std::span<uint8_t> out,
                     size_t threshold, unsigned chunks,
                     const PadThreadStarter& start_thread);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_THREADS_H_
