// The private clipboard blocks another process may have put there: a layer's
// attributes and name, a text layer's characters, a clip box. Each parser
// refuses what is not its own, so every input goes to all three.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/Layer.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SQlyHeader hdr;
    std::string name;
    clipParseLayerAttr(data, size, hdr, name);
    SBlkTextData text;
    TFontList list;
    clipParseTextLayer(data, size, text, list);
    sBox box;
    clipParseClipBox(data, size, box);
    return 0;
}
