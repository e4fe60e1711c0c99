// The requests a second start hands to the running instance. Input: the
// bytes as they might arrive on the socket, in any pieces. The parse must
// end, never read outside the bytes, take every whole request exactly once
// whatever the pieces, and keep names within their limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/instanceRecord.h"

namespace {

struct SSeen {
    std::vector<SInstanceRequest> taken;
    bool refused = false;
};

// Feeds data through the parser the way the server's buffer does, the
// bytes arriving in pieces of step.
SSeen feed(const uint8_t* data, size_t size, size_t step) {
    SSeen seen;
    std::vector<uint8_t> buffer;
    for (size_t at = 0; at < size && !seen.refused;) {
        const size_t n = std::min(step, size - at);
        buffer.insert(buffer.end(), data + at, data + at + n);
        at += n;
        while (!buffer.empty()) {
            // An exact-size copy, so that a read past the end is caught.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[buffer.size()]);
            std::memcpy(copy.get(), buffer.data(), buffer.size());
            SInstanceRequest rq;
            size_t used = 0;
            const TInstanceParse got = parseInstanceRequest(copy.get(), buffer.size(), rq, used);
            if (got == ipNeedMore) {
                // A hand-over whose stated size is over the limit never waits.
                if (buffer[0] == 'F' && buffer.size() >= 5) {
                    const uint32_t cb = uint32_t(buffer[1]) | uint32_t(buffer[2]) << 8 |
                                        uint32_t(buffer[3]) << 16 | uint32_t(buffer[4]) << 24;
                    if (cb > kHandOverMaxRecord) __builtin_trap();
                }
                break;
            }
            if (got == ipRefused) {
                seen.refused = true;
                break;
            }
            if (used == 0 || used > buffer.size()) __builtin_trap();
            if (rq.name.size() > kHandOverNameUnits) __builtin_trap();
            for (char16_t u : rq.name)
                if (u == 0) __builtin_trap();
            seen.taken.push_back(rq);
            buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(used));
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const SSeen whole = feed(data, size, size ? size : 1);
    const SSeen bytes = feed(data, size, 1);
    // The pieces make no difference to what is taken.
    if (whole.refused != bytes.refused || whole.taken.size() != bytes.taken.size()) __builtin_trap();
    for (size_t i = 0; i < whole.taken.size(); ++i) {
        const SInstanceRequest &a = whole.taken[i], &b = bytes.taken[i];
        if (a.kind != b.kind || a.wParam != b.wParam || a.lParam != b.lParam || a.name != b.name ||
            a.nameCut != b.nameCut)
            __builtin_trap();
    }
    return 0;
}
