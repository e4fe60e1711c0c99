// The tone-set file's use of the shared file code.
#include "paint/toneSetImage.h"

#include <filesystem>
#include <system_error>

#include "image/channel.h"
#include "paint/toneSetFile.h"

int32_t readPatternImage(TStream&, std::unique_ptr<TChannel>& image, int64_t& blockLength) {
    image.reset();
    blockLength = 0;
    return TONESET_BAD_FORMAT;
}

int32_t writePatternImage(TStream&, const TChannel&) {
    return TONESET_BAD_FORMAT;
}

std::string decodePatternName(const uint8_t*, size_t, bool) {
    return {};
}

std::vector<uint8_t> encodePatternName(const std::string&) {
    return {};
}

// An empty path is refused first. The error_code overload of is_regular_file then reports a failed
// lookup through ec instead of throwing, so failures come out as false, as does a path that names
// a folder.
bool patternFileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}
