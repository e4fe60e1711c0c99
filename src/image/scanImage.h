// One image from a scanner: the device interface the program reads through,
// and the conversion of what a device delivers into an opaque 32-bit image.
// A device is outside input: its announced sizes are checked before anything
// is allocated and what it delivers must match them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTC;

// Which colour a frame of a three-pass scan carries.
enum TScanPlane : int32_t { scanPlaneAll = -1, scanPlaneRed = 0, scanPlaneGreen = 1, scanPlaneBlue = 2 };

// The frame a device announces when its scan starts.
struct SScanParams {
    bool color = false; // RGB interleaved, else grey
    int32_t depth = 8;  // bits a sample: 1, 8 or 16
    int32_t pixelsPerLine = 0;
    int32_t lines = -1; // -1: not known before the end
    int32_t bytesPerLine = 0;
    // A scanner that passes over the page once for each colour sends red,
    // green and blue as frames of one sample a pixel; the last frame of the
    // picture says so.
    int32_t plane = scanPlaneAll;
    bool lastFrame = true;
};

class IScannerDevice {
public:
    virtual ~IScannerDevice() = default;
    // Colour or grey, where the device offers the choice; false when it cannot.
    virtual bool setColorMode(bool color) = 0;
    // Starts a scan, or the next frame of one, and fills the frame; false
    // when it does not start.
    virtual bool start(SScanParams& params) = 0;
    // Up to max bytes into buf: the count, 0 at the end of the frame, -1 on
    // an error or a cancel.
    virtual int32_t read(uint8_t* buf, int32_t max) = 0;
    virtual void cancel() = 0;
};

struct SScanDeviceInfo {
    std::string name, vendor, model, type;
};

class IScannerService {
public:
    virtual ~IScannerService() = default;
    virtual std::vector<SScanDeviceInfo> devices() = 0;
    virtual std::unique_ptr<IScannerDevice> open(const std::string& name) = 0;
};

// The largest side and the most pixels a scanned document may have: the
// document's own limits.
inline constexpr int32_t kScanMaxSide = 32767;
inline constexpr int64_t kScanMaxPixels = int64_t(1) << 28;

enum TScanResult : int32_t {
    scanOK,
    scanNoStart,
    scanBadFrame,
    scanTooLarge,
    scanShort,
    scanLong,
    scanFailed,
    scanNoLines
};

// Reads one frame from a started device into an opaque image (every alpha
// 255). A frame whose announced sizes disagree or exceed the limits, whose
// data ends early, runs past its announced lines, or that has no line gives
// its code and no image.
TScanResult readScanFrame(IScannerDevice& device, const SScanParams& params, std::unique_ptr<TTC>& out);

// Starts the device and reads the whole picture: one frame, or the red,
// green and blue frames of a three-pass scan put together. Frames that
// disagree in size, repeat or lack a colour, or come after the picture is
// complete give their code and no image.
TScanResult readScan(IScannerDevice& device, std::unique_ptr<TTC>& out);
