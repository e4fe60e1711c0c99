#include "view/DrawWinHost.h"

namespace {
TDefaultDrawWinHost g_defaultHost;
TMinimalDrawWinPalette g_defaultPalette;
IDrawWinHost* g_host = &g_defaultHost;
IDrawWinPalette* g_palette = &g_defaultPalette;
} // namespace

IDrawWinHost& drawWinHost() {
    return *g_host;
}

IDrawWinHost* setDrawWinHost(IDrawWinHost* host) {
    IDrawWinHost* prev = g_host;
    g_host = host ? host : &g_defaultHost;
    return prev;
}

IDrawWinPalette& drawWinPalette() {
    return *g_palette;
}

IDrawWinPalette* setDrawWinPalette(IDrawWinPalette* palette) {
    IDrawWinPalette* prev = g_palette;
    g_palette = palette ? palette : &g_defaultPalette;
    return prev;
}
