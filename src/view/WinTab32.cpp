#include "view/WinTab32.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

int32_t clampRaw(double v, int32_t max) {
    const double r = std::nearbyint(v);
    return r < 0 ? 0 : (r > max ? max : int32_t(r));
}

// Degrees, normalised to [0, 360).
double wrapDegrees(double d) {
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}
} // namespace

TTabletPacket tabletPacketOf(const TTabletSample& s) {
    TTabletPacket p;
    p.X = float(s.screenX);
    p.Y = float(s.screenY);
    p.Pressure = clampRaw(s.pressure * kTabletMaxPressure, kTabletMaxPressure);
    p.Buttons = s.buttons;
    int32_t altitude = kTabletNoAxisMax;
    if (s.hasTilt) {
        // The pen leans by the two tilt angles; its altitude is the angle
        // between the pen and the tablet's surface.
        const double tx = std::tan(s.xTilt * kPi / 180.0), ty = std::tan(s.yTilt * kPi / 180.0);
        const double lean = std::sqrt(tx * tx + ty * ty);
        altitude = clampRaw(std::atan2(1.0, lean) * 1800.0 / kPi, kTabletMaxAltitude);
        // Azimuth clockwise from the top of the tablet, towards which the pen leans.
        p.Azimuth = lean == 0 ? 0 : clampRaw(wrapDegrees(std::atan2(tx, -ty) * 180.0 / kPi) * 10.0, 3599);
    }
    p.Altitude = s.eraser ? -altitude : altitude;
    if (s.hasRotation) p.Twist = clampRaw(wrapDegrees(s.rotation) * 10.0, 3599);
    return p;
}

TWinTab32::TWinTab32(bool init, int32_t tp) : m_type(tp) {
    if (init) initialize();
}

TWinTab32::~TWinTab32() {
    Close();
}

bool TWinTab32::initialize() {
    // The window system delivers tablet events to every program: there is
    // nothing to load, only the axes to set up.
    m_enabled = true;
    return true;
}

bool TWinTab32::Open(uintptr_t handle) {
    if (!m_enabled || m_handle != 0 || handle == 0) return false;
    m_handle = handle;
    m_packet = TTabletPacket{};
    m_recognition = false;
    return true;
}

void TWinTab32::Close() {
    m_handle = 0;
    m_recognition = false;
}

bool TWinTab32::GetPacket(const TTabletSample& s, bool& bget) {
    bget = false;
    if (!isOpened()) return false;
    switch (s.kind) {
    case tsEnterProximity:
    case tsLeaveProximity:
        m_recognition = s.kind == tsEnterProximity;
        return true;
    default:
        break;
    }
    m_packet = tabletPacketOf(s);
    m_maxPressure = kTabletMaxPressure;
    m_ifAltitude = m_ifAzimuth = s.hasTilt;
    m_ifTwist = s.hasRotation;
    m_maxAltitude = s.hasTilt ? kTabletMaxAltitude : kTabletNoAxisMax;
    m_maxAzimuth = s.hasTilt ? kTabletMaxAzimuth : kTabletNoAxisMax;
    m_maxTwist = s.hasRotation ? kTabletMaxTwist : kTabletNoAxisMax;
    // A pen that reports a sample is near, whether or not the window system
    // told of its arrival.
    m_recognition = true;
    bget = true;
    return true;
}

bool TWinTab32::flushPackets() {
    if (!isOpened()) return false;
    m_packet.Pressure = 0;
    return true;
}

void TWinTab32::Activate(bool activating) {
    if (!m_enabled) return;
    m_active = activating;
}

float TWinTab32::Pressure() const {
    return float(m_packet.Pressure) / float(m_maxPressure);
}

float TWinTab32::Twist() const {
    return float(m_packet.Twist) / float(m_maxTwist);
}

float TWinTab32::Altitude() const {
    return float(m_packet.Altitude) / float(m_maxAltitude);
}

float TWinTab32::Azimuth() const {
    return float(m_packet.Azimuth) / float(m_maxAzimuth);
}
