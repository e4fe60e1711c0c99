// Packet groups whose replay this program does not have yet. Each refuses
// its packet, so playback stops with an error where such a packet stands
// instead of skipping a change the document would then lack.
#include "events/evntMngr.h"

bool CEventMngr::playFilter0(uint8_t) {
    return false;
}
bool CEventMngr::playFilter2(uint8_t) {
    return false;
}
bool CEventMngr::playFilter4(uint8_t) {
    return false;
}
bool CEventMngr::playFilter6(uint8_t) {
    return false;
}
bool CEventMngr::playFilterComplex(uint8_t) {
    return false;
}
