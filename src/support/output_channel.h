// Numbered output channels on files: open (create or empty), write, close.
// Failures are recorded, never returned; a failed open leaves no channel.
#ifndef MKPAD_SUPPORT_OUTPUT_CHANNEL_H_
#define MKPAD_SUPPORT_OUTPUT_CHANNEL_H_

#include <cstdint>
#include <string_view>

#include "support/byte_string.h"

namespace mkpad {

using ChannelNumber = int16_t;

// Opens `name` for output as channel `number`: created if absent, emptied if
// present, held without sharing until closed. The record length of a
// random-access channel means nothing to an output channel.
void OpenOutputChannel(ChannelNumber number, std::string_view name,
                       int32_t record_length = 0);

// Moves all of `content` into the file at the channel's position. The
// channel takes the string: it writes it in pieces and hands each piece's
// memory back to the system as soon as the file holds it, so a large content
// never needs its size twice, once in the string and once in the file cache.
// A failed or short piece stops the write there, as one whole write would.
void WriteChannel(ChannelNumber number, ByteString content);

// Ends the file where the writing stopped, closes it and drops the channel.
// A number that is not open is ignored.
void CloseChannel(ChannelNumber number);

// Whether a channel with this number is open.
bool ChannelIsOpen(ChannelNumber number);

// Start-up empties the list and frees its locks.
void ResetChannelList();

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_OUTPUT_CHANNEL_H_
