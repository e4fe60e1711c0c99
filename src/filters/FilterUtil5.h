// The worker frame of the filter routines that split their work: a list of
// bodies run together on the engine's pixel threads, and the bands a range
// of rows or columns is cut into.
//
// A body writes only its own band, so the result is the same bytes at any
// thread count. A body that fails (throws) makes the whole run fail: the
// routine then returns false without writing the layer, and the command
// that called it tells the user (reportFilterFailure). Nothing here shows
// anything: routines also run in replay and batch rendering.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct SFltBand {
    int32_t start, end; // [start, end)
    bool operator==(const SFltBand&) const = default;
};

// [first, end) cut into count bands of (end - first) div count rows, the
// last one taking the remainder too; with more bands than rows the leading
// ones are empty. count below 1 counts as 1.
std::vector<SFltBand> splitFilterBands(int32_t first, int32_t end, int32_t count);

class TFilterThreadManager {
public:
    using Body = std::function<void()>;
    // Appends a body; an empty one is not listed.
    void add(Body body);
    int32_t count() const { return int32_t(FThreadList.size()); }
    // Runs every listed body, several at once, and returns when all are
    // done. False when none is listed or any of them failed. The list is
    // emptied in either case.
    bool execute();

private:
    std::vector<Body> FThreadList;
};

// body(start, end) over bands that together cover [first, end) once, run on
// the pixel threads, several bands a thread, handed out as threads come
// free; false when a band failed (threw). Each row must come out the same
// whichever band holds it.
bool runFilterBands(int32_t first, int32_t end, const std::function<void(int32_t, int32_t)>& body);

// What a filter command shows when its routine failed.
inline constexpr const char* kFilterFailedText = "例外発生のため実行できません";
// The error box through the UI services; for commands, never for routines.
void reportFilterFailure();
