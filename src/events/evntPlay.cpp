// Reading the stream at the player's position.
#include "document/Layer.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"

bool CEventMngr::playRead(void* out, uint32_t n) {
    // Comparing n with what remains, rather than playTopPos + n with the end, keeps a huge n from
    // wrapping in 32 bits.
    if (n > playRemaining()) return false;
    if (n == 0) return true;
    if (readData(playTopPos, out, n) != n) return false;
    playTopPos += n;
    return true;
}

bool CEventMngr::playSkip(uint32_t n) {
    if (n > playRemaining()) return false;
    playTopPos += n;
    return true;
}

int32_t CEventMngr::getPlayAppVersion() const {
    if (!evEnbStat.has(enbAppStat)) return 200;
    // Major 5 with minor 517 gives 1017, as the minor part can carry into the hundreds.
    return int32_t(appStat.verMajor) * 100 + int32_t(appStat.verMinor);
}
