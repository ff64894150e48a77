// Numbered output channels on files: open (create or empty), write, close.
// Failures are recorded, never returned; a failed open leaves no channel.
#ifndef MKPAD_SUPPORT_OUTPUT_CHANNEL_H_
#define MKPAD_SUPPORT_OUTPUT_CHANNEL_H_

#include <cstdint>
#include <string_view>

#include "support/piece_source.h"

namespace mkpad {

using ChannelNumber = int16_t;

// Opens `name` for output as channel `number`: created if absent, emptied if
// present, held without sharing until closed. The record length of a
// random-access channel means nothing to an output channel.
void OpenOutputChannel(ChannelNumber number, std::string_view name,
                       int32_t record_length = 0);

// Writes all of `content` at the channel's position, each piece as soon as it
// is made. A failed or short piece stops the write there, as one whole write
// would stop: the file holds a first part of the content, never a gap.
void WriteChannel(ChannelNumber number, PieceSource& content);

// Writes `bytes` at the channel's position in one piece.
void WriteChannel(ChannelNumber number, std::string_view bytes);

// Ends the file where the writing stopped, closes it and drops the channel.
// A number that is not open is ignored.
void CloseChannel(ChannelNumber number);

// Whether a channel with this number is open.
bool ChannelIsOpen(ChannelNumber number);

// Start-up empties the list and frees its locks.
void ResetChannelList();

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_OUTPUT_CHANNEL_H_
