// Packet groups whose replay this program does not have yet. Each refuses
// its packet, so playback stops with an error where such a packet stands
// instead of skipping a change the document would then lack.
#include "events/evntMngr.h"

bool CEventMngr::playPaper(uint8_t) {
    return false;
}
bool CEventMngr::playLayer(uint8_t) {
    return false;
}
bool CEventMngr::playLayerGroup(uint8_t) {
    return false;
}
bool CEventMngr::playFill(uint8_t) {
    return false;
}
bool CEventMngr::playLayerSet(uint8_t) {
    return false;
}
bool CEventMngr::playSelect(uint8_t) {
    return false;
}
bool CEventMngr::playImage(uint8_t) {
    return false;
}
bool CEventMngr::playAlpha(uint8_t) {
    return false;
}
bool CEventMngr::playRuler(uint8_t) {
    return false;
}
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
