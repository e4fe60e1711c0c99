// The older layered file (".kmb", magic "KMB2"): a 32-byte header, a few
// full-size layers of run-length packed 24-bit pixels, then the drawing's
// events in the older event format. The events are handed back as bytes;
// their reader is the older event stream's.
//
// Magic "KMB " marks the first version, which is recognised and not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPaper;
class TMTC;
class TStream;

inline constexpr uint32_t KMB_HEADER_SIZE = 32;
inline constexpr uint32_t KMB_LAYER_HEAD_SIZE = 12;

// What loadKmbFile reports beside its result.
enum TKmbLoadCode : int32_t {
    KMB_OK = 0,
    KMB_ERR_NO_FILE = 4,
    KMB_ERR_CANNOT_OPEN = 6,
    KMB_ERR_SHORT = 9,     // the header, a layer head or its packed bytes end early
    KMB_ERR_SIZE = 13,     // width or height outside 1..10000
    KMB_ERR_UNKNOWN = 60,  // not a layered file of this kind
    KMB_ERR_VERSION1 = 61, // "KMB ": recognised, not read
    KMB_ERR_NO_LAYERS = 62,
    KMB_ERR_LAYER = 63, // a layer could not be made
    KMB_ERR_MEMORY = 1,
    // The layers would keep more memory than the read may claim
    // (readBudget.h): the document is left blank, without a name.
    KMB_ERR_MEMORY_BUDGET = 71,
    // The layers would show more pixels than the file's bytes account for
    // (documentWorkAllowance): the document is left blank, without a name.
    KMB_ERR_WORK_BUDGET = 72,
};

// The warning about an event block that cannot be had or does not scan.
inline constexpr const char* kKmbEventsBrokenText =
    "イベントデータ部が壊れています イベント出力は無効です...";

struct SKmbLoad {
    // The older event block, empty when the file holds none or it could not
    // be had (eventsBroken).
    std::vector<uint8_t> events;
    bool eventsBroken = false;
    // The document's event stream is not continued.
    bool noEventAddMode = false;
};

// Decodes packed pixels into img (w x h, rows top-down): the file's rows run
// from the bottom up. Stops when every pixel is written or the bytes end;
// a run never writes past the last pixel. Pixels not reached keep what img
// held. Returns the number of pixels written.
int64_t decodeKmbPixels(const uint8_t* data, size_t size, TMTC& img);
// The number of pixels decodeKmbPixels writes into a w x h picture,
// counted without writing them.
int64_t countKmbPixels(const uint8_t* data, size_t size, int32_t w, int32_t h);

// Rebuilds the document from the file. Warnings: "未知の形式です" for
// another kind of file, "not implemented!" for the first version, the broken
// event warning. A header whose field at 4 is not 0 loads no layer
// (KMB_ERR_NO_LAYERS) but its events are still read.
int32_t loadKmbFile(TPaper& paper, const std::string& path, SKmbLoad& out);
// The same from a stream positioned at the header; path names the document.
int32_t loadKmbStream(TPaper& paper, TStream& s, const std::string& path, SKmbLoad& out);
