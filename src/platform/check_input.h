// How padcheck reads what is not a regular file on disk.
#ifndef MKPAD_PLATFORM_CHECK_INPUT_H_
#define MKPAD_PLATFORM_CHECK_INPUT_H_

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace mkpad {

// Standard input giving its bytes as they are: no line ends translated, no
// byte taken for the end of the text.
std::FILE* BinaryStandardInput();

// A name that opens the regular file standard input reads, from its start,
// when it is one and stands at its start; empty otherwise (a pipe, a
// terminal, a device, a file partly read).
std::optional<std::filesystem::path> StandardInputFile();

// Whether standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();
// The width of that terminal in columns; 0 when it cannot be told.
size_t StandardErrorColumns();

// Whether `path` lies on a file system whose files' sizes say nothing of
// what they hold, as the kernel's /proc and /sys: such a file is read as a
// stream, to its end.
bool SizeIsNominal(const std::filesystem::path& path);

// Whether the file system that holds `path` serves reads from one reader,
// front to back, much faster than from two at alternating offsets: a FUSE
// file system (fusefat follows a file's clusters from its start for a read
// behind the last one).
bool ServesReadsInOrder(const std::filesystem::path& path);

// How many processors this process may run on (those its affinity allows),
// at least 1.
unsigned ProcessorsAvailable();

// Writes a regular file's or a drive's dirty pages back and drops its pages
// from the cache, so that the next read comes from the device. Anything
// else (a pipe, a FIFO, a character device) is left alone, unopened. False
// with the reason in `why`.
bool DropCachedPages(const std::filesystem::path& path, std::string& why);

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_CHECK_INPUT_H_
