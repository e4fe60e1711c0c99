// Whether the program renders an event file without a window (batch
// rendering). Messages that only inform are left out then; the batch
// renderer switches it on before it plays and off after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

bool isBatchRendering();
// Returns the previous setting. User-interface thread only.
bool setBatchRendering(bool on);

// Batch rendering set for a scope; the previous setting comes back at its end.
class CBatchRenderingScope {
public:
    explicit CBatchRenderingScope(bool on) : m_prev(setBatchRendering(on)) {}
    ~CBatchRenderingScope() { setBatchRendering(m_prev); }
    CBatchRenderingScope(const CBatchRenderingScope&) = delete;
    CBatchRenderingScope& operator=(const CBatchRenderingScope&) = delete;

private:
    bool m_prev;
};

// A render's playback progress as lines "render: <name> <n>%" on a stream.
// A line goes out once at least intervalMs have passed since the start or
// the last line and the whole percentage has moved, or the same figure
// after ten intervals, so that a long render shows it is alive without
// flooding a log. A null stream reports nothing.
class TRenderProgress {
public:
    TRenderProgress(std::FILE* out, std::string name, uint32_t startMs, uint32_t intervalMs = 500);
    // percent: the part of the playback done, 0 to 100 (anything else is
    // held to that range); now: the clock in milliseconds.
    void report(uint32_t now, float percent);

private:
    std::FILE* out;
    std::string name;
    uint32_t lastMs;
    uint32_t intervalMs;
    int32_t lastPercent = 0;
};

// The stream a render reports its progress on: stderr when it is a terminal,
// where someone waits for the render, and none otherwise (a log or a caller
// that reads the messages gets only the result).
std::FILE* renderProgressStream();
