// The header block that opens a native document file ("QPIM", 56 bytes).
// The document reader reads it first; the open dialog's preview reads it to
// learn the picture's size before it looks for the thumbnail.
#pragma once

#include <cstdint>

class TStream;

inline constexpr int32_t DOC_FILE_VERSION = 2;
inline constexpr int32_t DOC_MAX_SIDE = 10000;

// Codes of the header reader beside the shared block-file codes.
inline constexpr int32_t DOC_ERR_TOO_LARGE = 13;

struct SDocHeader {
    int32_t width = 0;
    int32_t height = 0;
    // 0 and 1 store layer and mask names as 8-bit text, 2 as UTF-16.
    int32_t version = 0;
    uint32_t flags = 0;
    uint32_t paperColor = 0;
    int16_t activeLayer = 0;
    int16_t currentMask = 0;
    uint16_t dpi = 0;
    int16_t layerCount = 0;
    int16_t layerTotalNum = 0;
    int16_t maskCount = 0;
    int16_t maskTotalNum = 0;
};

// The layer and mask caption counters live in signed 16-bit fields, while
// a long session counts further. The writer stores a counter above the
// field's range as the largest value it holds (and a negative one as 0);
// the reader takes a negative field, which only an older save of a wrapped
// counter leaves, as that largest value too, so the captions that follow
// stay clear of the ones already handed out.
inline constexpr int32_t DOC_COUNTER_MAX = 32767;
inline int16_t docCounterField(int32_t counter) {
    return int16_t(counter < 0 ? 0 : counter > DOC_COUNTER_MAX ? DOC_COUNTER_MAX : counter);
}
inline int32_t docCounterValue(int16_t field) {
    return field < 0 ? DOC_COUNTER_MAX : field;
}

// Reads the 56 bytes at the stream's position: BLK_SHORT_READ when short,
// BLK_BAD_TAG / BLK_BAD_SIZE for another head, BLK_BAD_VERSION for a
// version above 2, DOC_ERR_TOO_LARGE for a side above 10000.
int32_t readDocumentHeader(TStream& s, SDocHeader& header);
// Writes the block; false when the stream takes fewer bytes.
bool writeDocumentHeader(TStream& s, const SDocHeader& header);
