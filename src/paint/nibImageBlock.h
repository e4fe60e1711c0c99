// The image that follows an image nib's entry in nib and brush collections:
// the nib's 8-bit channel as one image block of the preset block format
// (content type 2 or 4). Codes are those of that format: 0 success, 1 out of
// memory, 8 a short write or header, 9 a short read, 11 a block past the end
// of the stream, 14 a wrong kind, 15 a content type this reader does not
// take, 16 a wrong tag.
#pragma once

#include <cstdint>
#include <memory>

#include "image/channel.h"
#include "platform/Stream.h"

// A new channel from the block at the stream's position; blockLength is the
// block's whole length. On failure channel is left empty.
int32_t readNibImageBlock(TStream& s, std::unique_ptr<TChannel>& channel, int64_t& blockLength);
// The channel as one block at the stream's position.
int32_t writeNibImageBlock(TStream& s, const TChannel& channel);
