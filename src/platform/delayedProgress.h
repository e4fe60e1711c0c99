// A progress bar for work that is quick on a small input and slow on a large
// one (opening a picture): nothing shows until the work has run for a while,
// so quick work never flashes a dialog; from then on the user-interface
// services' progress follows it. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

class TDelayedProgress {
public:
    // Shows caption and a bar of max steps once delayMs have passed (by the
    // program's clock) at a call of step.
    TDelayedProgress(std::string caption, int32_t max, uint32_t delayMs = kDefaultDelayMs);
    // Closes the bar when it was shown.
    ~TDelayedProgress();
    TDelayedProgress(const TDelayedProgress&) = delete;
    TDelayedProgress& operator=(const TDelayedProgress&) = delete;

    // The work has reached position (0..max).
    void step(int32_t position);
    bool shown() const { return m_shown; }

    // Half a second: below that a bar would be gone before it could be read.
    static constexpr uint32_t kDefaultDelayMs = 500;

private:
    std::string m_caption;
    int32_t m_max;
    uint32_t m_delay;
    uint32_t m_start;
    bool m_shown = false;
};
