/*
 * Keeps one current host and one current palette, each starting at a built-in default, and lets
 * the default palette switch tools temporarily.
 */
#include "view/DrawWinHost.h"

#include "view/DrawWin.h"

namespace {
TDefaultDrawWinHost g_defaultHost;
TMinimalDrawWinPalette g_defaultPalette;
IDrawWinHost* g_host = &g_defaultHost;
IDrawWinPalette* g_palette = &g_defaultPalette;

// Puts next (or the fallback for nullptr) into the slot; answers the previous one.
template <class T> T* install(T*& slot, T* next, T& fallback) {
    T* prev = slot;
    // The slot thus never holds null, and the getters dereference it unchecked.
    slot = next ? next : &fallback;
    return prev;
}
} // namespace

IDrawWinHost& drawWinHost() {
    return *g_host;
}

IDrawWinHost* setDrawWinHost(IDrawWinHost* host) {
    return install<IDrawWinHost>(g_host, host, g_defaultHost);
}

IDrawWinPalette& drawWinPalette() {
    return *g_palette;
}

IDrawWinPalette* setDrawWinPalette(IDrawWinPalette* palette) {
    return install<IDrawWinPalette>(g_palette, palette, g_defaultPalette);
}

void TMinimalDrawWinPalette::HookSysMode(eSYSMODE mode, int32_t subCode) {
    const uint8_t k = sysModeToToolSubKind(mode, uint8_t(subCode));
    // A mode without a tool kind leaves an earlier hook in force.
    if (k == TOOL_SUB_KIND_NONE) return;
    m_hooked = true;
    m_hookedKind = TToolSubKind(k);
    if (m_window) m_window->updateEventProcs(false);
}

void TMinimalDrawWinPalette::UnhookSysMode() {
    // A flag, not a count: after two hooks one unhook brings m_subKind back, and a second does
    // nothing.
    if (!m_hooked) return;
    m_hooked = false;
    if (m_window) m_window->updateEventProcs(false);
}
