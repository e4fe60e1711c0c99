// Scanning and decoding the oldest event stream (".kme" files, the event
// block of ".kmb" documents). Input: the stream's bytes. The scan must end,
// never read outside the bytes, and accept only streams the decoders can
// walk opcode by opcode to their end; appending after a load must give back
// the same stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "events/oldEventPacket.h"
#include "paint/Stroke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(buf.get(), data, size);

    TEventPacket p;
    TEventChecker check;
    if (!p.LoadFromMemory(buf.get(), int32_t(size), check)) return 0;
    const int32_t length = p.stream().writed();
    if (length < 4 || size_t(length) > size ||
        std::memcmp(p.stream().BeginBuffer(), buf.get(), size_t(length)) != 0)
        __builtin_trap();

    // Every opcode through its decoder, as replay reads them: the walk must
    // reach the end opcode exactly at the stream's end.
    TStroke stroke(0);
    std::vector<sPos> pts;
    uint8_t a, b, c, d;
    int32_t x, y, w, h, n;
    for (;;) {
        const uint16_t op = p.PopInstruction();
        if (op == OEV_FIN) break;
        const int32_t before = p.stream().position();
        if (op <= OEV_STROKE_LAST) {
            float fx, fy, fp;
            p.PopEventStrokeBegin(stroke, fx, fy, fp);
            while (p.isStroking()) p.PopEventStroke(fx, fy, fp);
        } else if (op == OEV_LAYER_POLY_CUT) {
            if (!p.PopEventLayerPolyCut(a, n, pts)) __builtin_trap();
        } else if (op == OEV_LAYER_POLY_FILL) {
            if (!p.PopEventLayerPolyFill(a, n, b, c, d, pts)) __builtin_trap();
        } else if (op == OEV_LAYER_LINE) {
            p.PopEventLayerLine(stroke, x, y, w, h);
        } else if (!p.SkipOperands(op)) {
            __builtin_trap();
        }
        if (p.stream().position() > length - 2 || p.stream().position() < before) __builtin_trap();
    }
    if (p.stream().position() != length) __builtin_trap();

    // Appending after a load continues the same stream.
    if (!p.AddModeProcedure() || !p.PushEventFin()) __builtin_trap();
    if (p.stream().writed() != length ||
        std::memcmp(p.stream().BeginBuffer(), buf.get(), size_t(length)) != 0)
        __builtin_trap();
    return 0;
}
