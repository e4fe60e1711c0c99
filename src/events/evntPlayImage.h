// The image record of image pastes (group 12) and of the staged images of
// the status records, as the player reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/layerEvents.h"

class CEventMngr;
class TMTC;

struct SEvPlayImage {
    uint16_t layer = 0;
    bool hasHeader = false;
    SQlyHeader header; // the pasted layer's header when hasHeader
    std::string name;
    std::unique_ptr<TMTC> image;
};

// Reads one image record at the play position: its head, the optional layer
// header, the name, the pixels and whatever else its rest length holds.
// False for a short or inconsistent record (an unknown extra kind, a size
// beyond a document's, pixels the rest length cannot hold).
bool playImageRecord(CEventMngr& m, SEvPlayImage& out);
// The same for the older pastes, whose name is handed on as its 8-bit bytes.
bool playImageRecordA(CEventMngr& m, SEvPlayImage& out);
// The 72-byte layer header of a pasted layer as the recorder writes it;
// false for a blend mode the program does not know.
bool evLayerHeaderFromBytes(const uint8_t in[72], SQlyHeader& hdr);
