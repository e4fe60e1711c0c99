// Small routines the document window, the clipboard exchange of the document
// and the application share: an arrow key as a one-pixel step, keeping a
// window on the screen, and wrappers over the system clipboard.
//
// Clipboard formats are numbered as the stored files and the callers know
// them: the program registers its private formats by name and gets numbers
// from 0xC000 up; each stands for a MIME type of its own on the clipboard.
// The owner window answers a delayed format through the render function it
// gives when announcing it. Only the arithmetic (arrowKeyDelta, fitBoxInside)
// is plain code; the rest is Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/exUtils.h"

class QObject;
class QWidget;
class TStream;

// Virtual-key codes of the arrow keys.
inline constexpr int32_t VK_LEFT_ = 37, VK_UP_ = 38, VK_RIGHT_ = 39, VK_DOWN_ = 40;

// True for the four arrow keys, writing their one-pixel step when delta is
// given; false (nothing written) for every other key.
bool arrowKeyDelta(int32_t virtualKey, sPos* delta = nullptr);

// The top-left corner of window moved inside screen when it fits there (a
// window larger than the screen keeps its place); true when that differs
// from where the window is.
bool fitBoxInside(const sBox& window, const sBox& screen, sPos& topLeft);
// The same for a top-level widget on the virtual screen (the primary
// screen's size where the system reports none).
bool fitWindowToScreen(const QWidget& window, sPos& topLeft);

// ---- clipboard ----

// The number of a private format (the same for the same name); 0 for "".
uint32_t registerClipboardFormat(const std::string& name);
// The MIME type a format travels as; "" for a format never registered.
std::string clipboardMimeType(uint32_t format);

bool hasClipboardData(const QObject* owner, uint32_t format);
// Empties the clipboard. Without force nothing happens, and the answer is
// false, while owner already holds the clipboard's content.
bool clearClipboard(const QObject* owner, bool force);
// Offers format without data: render makes the bytes when someone reads
// them. False for format 0 or one that was never registered.
bool announceClipboardFormat(const QObject* owner, uint32_t format,
                             std::function<std::vector<uint8_t>()> render);
// The next count bytes of stream in a new zero-filled block; nothing when
// count is negative, beyond what the stream holds or the read comes up short.
std::optional<std::vector<uint8_t>> streamToGlobalMemory(TStream& stream, int64_t count);
// Places the block on the clipboard beside what owner already put there;
// true when the clipboard then holds exactly these bytes for the format.
bool putClipboardData(const QObject* owner, uint32_t format, const std::vector<uint8_t>& data);
// Answers reader(param, data, size) for the clipboard's data of the format;
// false without calling the reader for format 0 or when there is no such data.
using TClipboardReader = std::function<bool(void* param, const uint8_t* data, size_t size)>;
bool readClipboardData(const QObject* owner, uint32_t format, void* param, const TClipboardReader& reader);
