#include "platform/BatchRender.h"

namespace {
bool g_batchRendering = false;
} // namespace

bool isBatchRendering() {
    return g_batchRendering;
}

bool setBatchRendering(bool on) {
    const bool prev = g_batchRendering;
    g_batchRendering = on;
    return prev;
}
