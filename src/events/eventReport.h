// What the report at the end of a playback shows: why it ended, the file, the
// time and steps it took, and the index images taken along the way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"

// Why a playback ended, and what its report shows.
enum TReportReason : uint8_t { rrEnd = 0, rrStop = 1, rrError = 2 };
inline constexpr int32_t kIndexImageCount = 10;
using TEventIndexImages = std::array<std::unique_ptr<TMTC>, kIndexImageCount>;
struct TEventReportParam {
    TReportReason Reason = rrEnd;
    std::string FileName;
    bool Continue = false; // the document's recording may be appended to
    uint32_t Time = 0;     // ms since the playback started
    uint32_t Step = 0;     // events played
    const TEventIndexImages* Image = nullptr;
};
// The slot of the index image due after played of count events; negative
// while none is due (and for an empty stream).
int32_t indexImageNumber(int32_t played, int32_t count);
