// The tablet for the whole program: the last pen sample, whether the pen is
// near the tablet, and its pressure and orientation scaled to 0..1. The main
// window owns one; the document window's paint handlers read its proximity
// flag and the main window's routing paints with its samples.
//
// The window system hands each tablet event over as a TTabletSample (made
// from a QTabletEvent by WinTab32Qt.h); GetPacket takes it in. The raw axis
// values keep the tablet driver's conventions the callers were written for:
// pressure in steps of 1/m_maxPressure, orientation in tenths of a degree,
// and the pen's eraser end reported as a negative altitude (the pen's tail).
#pragma once

#include <cstdint>

// The current sample (32 bytes, as the driver's record was).
struct TTabletPacket {
    float X = 0; // screen x of the pen
    float Y = 0; // screen y of the pen
    float Z = 0; // not filled
    int32_t Pressure = 0;
    int32_t Twist = 0;
    int32_t Altitude = 0; // below 0 (or 0): the tail end touches
    int32_t Azimuth = 0;
    uint32_t Buttons = 0;
};
static_assert(sizeof(TTabletPacket) == 32);

// What the window system reports of one tablet event.
enum eTabletSampleKind : uint8_t { tsPress, tsMove, tsRelease, tsEnterProximity, tsLeaveProximity };

struct TTabletSample {
    eTabletSampleKind kind = tsMove;
    double screenX = 0, screenY = 0;
    double pressure = 0;         // 0..1
    double xTilt = 0, yTilt = 0; // degrees, -60..60
    double rotation = 0;         // degrees
    bool hasTilt = false;        // the device reports tilt
    bool hasRotation = false;    // the device reports rotation
    bool eraser = false;         // the eraser end (the tail) touches
    uint32_t buttons = 0;
};

// The axis maxima a sample is scaled with.
inline constexpr int32_t kTabletMaxPressure = 65535;
inline constexpr int32_t kTabletMaxAltitude = 900; // tenths of a degree
inline constexpr int32_t kTabletMaxAzimuth = 3600;
inline constexpr int32_t kTabletMaxTwist = 3600;
// The maximum of an axis the device does not report.
inline constexpr int32_t kTabletNoAxisMax = 65535;

class TWinTab32 {
public:
    // tp: the packet mode (kept; nothing waits in a queue here). With init
    // the tablet input is taken up at once.
    TWinTab32(bool init, int32_t tp);
    ~TWinTab32();
    TWinTab32(const TWinTab32&) = delete;
    TWinTab32& operator=(const TWinTab32&) = delete;

    // Takes up tablet input; false when the window system offers none.
    bool initialize();
    bool isEnable() const { return m_enabled; }
    bool isOpened() const { return m_enabled && m_handle != 0; }
    // Starts delivering samples to the window with this handle; false when
    // already open, not enabled or for handle 0.
    bool Open(uintptr_t handle);
    void Close();
    // Offered every tablet event: true when it was one the tablet knows;
    // bget is set when it carried a pen sample (press, move, release), which
    // then is the current packet. Proximity changes set no packet.
    bool GetPacket(const TTabletSample& s, bool& bget);
    // Forgets the current sample, so that a stale pressure paints nothing;
    // false when not open.
    bool flushPackets();
    void Activate(bool activating);

    float Pressure() const;
    float Twist() const;
    float Altitude() const;
    float Azimuth() const;

    int32_t m_type = 0;
    bool m_enabled = false;
    bool m_active = false;
    uintptr_t m_handle = 0;
    TTabletPacket m_packet;
    // The pen is within the tablet's reach.
    bool m_recognition = false;
    int32_t m_maxPressure = kTabletMaxPressure, m_maxTwist = kTabletNoAxisMax,
            m_maxAltitude = kTabletNoAxisMax, m_maxAzimuth = kTabletNoAxisMax;
    bool m_ifTwist = false, m_ifAltitude = false, m_ifAzimuth = false;
};

// The raw packet of a pen sample, with the device's axes: tilt gives
// altitude and azimuth, rotation the twist. A device without tilt reports
// the whole scale of an unreported axis: upright at the nib, upside down at
// the tail.
TTabletPacket tabletPacketOf(const TTabletSample& s);
