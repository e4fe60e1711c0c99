/*
 * Lists scanners through SANE, opens one and reads its picture frame by frame. The service opens a
 * device by a name from its list, and each device owns its handle and shares the one SANE session.
 * A caller sets the colour mode first, then calls start, which fills in the layout of a frame,
 * then read until it answers 0, and start again until a frame marked as the last is done. The
 * service in use is the installed one if there is one, else the system's.
 */
#include "platform/qt/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

namespace {

// SANE is set up for as long as a device or a list is in use.
class TSaneSession {
public:
    TSaneSession() { m_ok = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~TSaneSession() {
        if (m_ok) sane_exit();
    }
    // A copy would call sane_exit a second time for one sane_init.
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// Owns the open handle. The shared session keeps SANE set up at least until the handle is closed,
// since the destructor body runs before the members go.
class TSaneDevice : public IScannerDevice {
public:
    TSaneDevice(std::shared_ptr<TSaneSession> session, SANE_Handle h)
        : m_session(std::move(session)), m_h(h) {}
    ~TSaneDevice() override {
        if (m_started) sane_cancel(m_h);
        sane_close(m_h);
    }

    // Finds the mode option by name, because its number differs between backends. False means the
    // mode was not set.
    bool setColorMode(bool color) override {
        const SANE_Int count = optionCount();
        // Option 0 holds the option count itself, so the search starts at 1.
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_h, i);
            if (!d || !d->name || std::strcmp(d->name, SANE_NAME_SCAN_MODE) != 0) continue;
            if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0) return false;
            const char* want = color ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
            // The buffer has the full size the option declares, as the backend may write back into
            // it. Copying at most size - 1 characters keeps a terminating zero: with size 10,
            // "Gray" fills 4 bytes and 6 stay zero.
            std::string value(size_t(d->size), '\0');
            std::strncpy(value.data(), want, value.size() - 1);
            SANE_Int info = 0;
            return sane_control_option(m_h, i, SANE_ACTION_SET_VALUE, value.data(), &info) ==
                   SANE_STATUS_GOOD;
        }
        return false;
    }

    bool start(SScanParams& p) override {
        if (sane_start(m_h) != SANE_STATUS_GOOD) return false;
        // Set before the parameters are read, so that a failure below still gets its sane_cancel
        // from cancel or the destructor.
        m_started = true;
        SANE_Parameters sp{};
        if (sane_get_parameters(m_h, &sp) != SANE_STATUS_GOOD) return false;
        // Grey, interleaved colour, or one colour of a three-pass scan; the
        // next call starts the next frame until the last one.
        p = SScanParams{};
        switch (sp.format) {
        case SANE_FRAME_GRAY:
            break;
        case SANE_FRAME_RGB:
            p.color = true;
            break;
        case SANE_FRAME_RED:
            p.plane = scanPlaneRed;
            break;
        case SANE_FRAME_GREEN:
            p.plane = scanPlaneGreen;
            break;
        case SANE_FRAME_BLUE:
            p.plane = scanPlaneBlue;
            break;
        default:
            return false;
        }
        p.lastFrame = sp.last_frame != SANE_FALSE;
        p.depth = sp.depth;
        p.pixelsPerLine = sp.pixels_per_line;
        // SANE gives -1 here when the height is not known beforehand; it is passed on unchanged.
        p.lines = sp.lines;
        p.bytesPerLine = sp.bytes_per_line;
        return true;
    }

    int32_t read(uint8_t* buf, int32_t max) override {
        SANE_Int len = 0;
        const SANE_Status s = sane_read(m_h, buf, max, &len);
        // SANE reports the end of a frame as a status other than good, so it is tested before the
        // failures, which answer -1.
        if (s == SANE_STATUS_EOF) return 0;
        if (s != SANE_STATUS_GOOD || len < 0 || len > max) return -1;
        return len;
    }

    void cancel() override {
        if (m_started) sane_cancel(m_h);
        // Cleared so that the destructor does not cancel the same scan again.
        m_started = false;
    }

private:
    // Any failure answers 0, which leaves the loop in setColorMode without a pass and makes it
    // answer false.
    SANE_Int optionCount() {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_h, 0);
        if (!d || d->type != SANE_TYPE_INT) return 0;
        SANE_Int n = 0;
        if (sane_control_option(m_h, 0, SANE_ACTION_GET_VALUE, &n, nullptr) != SANE_STATUS_GOOD) return 0;
        return n;
    }

    std::shared_ptr<TSaneSession> m_session;
    SANE_Handle m_h;
    bool m_started = false;
};

class TSaneService : public IScannerService {
public:
    std::vector<SScanDeviceInfo> devices() override {
        std::vector<SScanDeviceInfo> out;
        auto s = session();
        if (!s->ok()) return out;
        const SANE_Device** list = nullptr;
        if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
        // The list ends with a null pointer. Its strings belong to SANE and last only until the
        // next listing, so they are copied.
        for (const SANE_Device** d = list; *d; ++d) {
            auto str = [](const char* c) { return c ? std::string(c) : std::string(); };
            out.push_back({str((*d)->name), str((*d)->vendor), str((*d)->model), str((*d)->type)});
        }
        return out;
    }
    std::unique_ptr<IScannerDevice> open(const std::string& name) override {
        auto s = session();
        if (!s->ok()) return nullptr;
        SANE_Handle h = nullptr;
        if (sane_open(name.c_str(), &h) != SANE_STATUS_GOOD || !h) return nullptr;
        return std::make_unique<TSaneDevice>(s, h);
    }

private:
    // SANE is set up once for the process, at the first use, and never
    // ended: a second set-up after an exit finds no devices with some
    // backends, and ending it unloads backends whose memory then counts as
    // lost.
    static std::shared_ptr<TSaneSession> session() {
        // A failed set-up is kept as well: ok() then stays false, the list stays empty and open
        // answers nullptr.
        static const auto* s = new std::shared_ptr<TSaneSession>(std::make_shared<TSaneSession>());
        return *s;
    }
};

// Not owned: whoever installs a service keeps it alive while it is installed.
IScannerService* g_scanner = nullptr;

} // namespace

std::unique_ptr<IScannerService> makeSaneScannerService() {
    return std::make_unique<TSaneService>();
}

IScannerService& scannerService() {
    // Built at the first call even when another service is installed; SANE itself is only set up
    // by devices or open.
    static std::unique_ptr<IScannerService> system = makeSaneScannerService();
    return g_scanner ? *g_scanner : *system;
}

IScannerService* setScannerService(IScannerService* service) {
    IScannerService* prev = g_scanner;
    g_scanner = service;
    return prev;
}
