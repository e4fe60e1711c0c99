/*
 * Holds back a progress bar until a step call finds the delay used up, then passes each step on.
 */
#include "platform/delayedProgress.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/UiServices.h"

TDelayedProgress::TDelayedProgress(std::string caption, int32_t max, uint32_t delayMs)
    : m_caption(std::move(caption)), m_max(max), m_delay(delayMs), m_start(timeGetTime()) {}

TDelayedProgress::~TDelayedProgress() {
    if (m_shown) uiServices().endProgress();
}

void TDelayedProgress::step(int32_t position) {
    if (!m_shown) {
        // Unsigned difference: right across the clock's wrap.
        if (timeGetTime() - m_start < m_delay) return;
        uiServices().beginProgress(m_caption, m_max);
        m_shown = true;
    }
    // The call that opens the bar also lands here, so the bar starts at the current position.
    uiServices().stepProgress(position);
}
