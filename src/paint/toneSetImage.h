// What the tone-set file needs of the shared file code: the pattern image as
// an 8-bit image block, pattern names in the two encodings of the entries,
// and whether a file exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TChannel;

// Reads the 8-bit image block at the stream's position into a new channel;
// blockLength gets the block's whole length once it was read through (0 on
// failure). 0 or a tone-set code.
int32_t readPatternImage(TStream& s, std::unique_ptr<TChannel>& image, int64_t& blockLength);
// Writes the channel as an 8-bit image block.
int32_t writePatternImage(TStream& s, const TChannel& image);
// A stored name: UTF-16 (wide) or 8-bit code page 932 text, up to the first
// zero character; as UTF-8.
std::string decodePatternName(const uint8_t* data, size_t bytes, bool wide);
// The name as UTF-16 little-endian bytes without terminator, at most 65534 bytes.
std::vector<uint8_t> encodePatternName(const std::string& name);
bool patternFileExists(const std::string& path);
