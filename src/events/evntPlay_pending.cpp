// Packet groups whose replay this program does not have yet. Each refuses
// its packet, so playback stops with an error where such a packet stands
// instead of skipping a change the document would then lack.
#include "events/evntMngr.h"

bool CEventMngr::playRuler(uint8_t) {
    return false;
}
