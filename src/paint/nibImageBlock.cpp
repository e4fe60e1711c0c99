#include "paint/nibImageBlock.h"

// The image block code of the preset block format is not part of this tree
// yet; until it is, image nibs can be neither read nor written.
int32_t readNibImageBlock(TStream&, std::unique_ptr<TChannel>& channel, int64_t& blockLength) {
    channel.reset();
    blockLength = 0;
    return 15;
}

int32_t writeNibImageBlock(TStream&, const TChannel&) {
    return 3;
}
