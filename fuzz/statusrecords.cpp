// Status records read by the player. Input: a run of packets; every status
// packet is handed, as an exact-size copy of its payload, to the reader of
// its code (the stored records, the player's pen, the brush engines' records,
// nib images, tones and gradient stops). Nothing may be read outside the
// payload, and a forged image size must be refused before it is allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (initPixelPutUnit(), true);
    (void)init;
    SPutContext ctx;
    CPutContextScope scope{ctx};
    TStroke stroke{0};
    CEventMngr player(nullptr, 0x10000, 0x100000);
    player.playStroke = &stroke;
    if (!player.createPlayRenderers() || !player.createPlayToneMngr()) return 0;
    CStrokeMngr mngr4{&stroke, player.playPenRender.get()};
    CStrokeMngr5 mngr5{&stroke, player.playPenRender5.get()};
    player.updateStrokeMngr(&mngr4, &mngr5);

    CEvSpanWalker walker(data, size);
    SEvPacketView v;
    uint32_t updt = 0;
    while (walker.next(v)) {
        if (v.hdr.group != EVG_STATUS) continue;
        std::unique_ptr<uint8_t[]> payload(new uint8_t[v.len ? v.len : 1]);
        if (v.len) std::memcpy(payload.get(), v.payload, v.len);
        if (!player.readStatusRecord(v.hdr.code, payload.get(), v.len))
            player.playPenStatus(v.hdr.code, payload.get(), v.len, updt);
        // A short copy of the same record must be refused, never overread.
        if (v.len > 0) {
            std::unique_ptr<uint8_t[]> shortCopy(new uint8_t[v.len - 1 ? v.len - 1 : 1]);
            std::memcpy(shortCopy.get(), v.payload, v.len - 1);
            player.readStatusRecord(v.hdr.code, shortCopy.get(), v.len - 1);
            player.playPenStatus(v.hdr.code, shortCopy.get(), v.len - 1, updt);
        }
    }
    player.getPlayPenShapeObj(PAINT_LEVEL_Qs4);
    player.getPlayGradGroup();
    return 0;
}
