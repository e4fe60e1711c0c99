// Gradient sets on disk: a "GRST" header block followed by one "QGRD" block
// per gradient (".qgs" files); single "QGRD" blocks also travel inside the
// events of the gradient-map filter. Integers little-endian; the block
// framing and codes are those of every block file (document/blockFile.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/blockFile.h"

class TStream;
class CColorSlotGroup;
class CGradMngr;
struct SGradAttr;

inline constexpr uint32_t GRST_TAG = blockTag("GRST");
inline constexpr uint32_t QGRD_TAG = blockTag("QGRD");
inline constexpr uint32_t GRAD_BLOCK_HEADER = 36;
inline constexpr uint32_t GRAD_SET_HEADER = 32;
inline constexpr uint16_t GRAD_FILE_VERSION = 2;
// Stops one gradient may hold when read: far beyond what the stop editor
// makes, and small enough that a hostile block cannot ask for much.
inline constexpr int32_t GRAD_MAX_STOPS = 1024;

enum TGradFileCode : int32_t {
    GRD_ERR_GRADIENT = 20, // not packed or a stop missing (write), fewer than 2 stops (read)
    GRD_ERR_EMPTY_SET = 37,
    GRD_ERR_STOP = 48, // a stop the stop group refuses
    GRD_ERR_TOO_MANY_STOPS = 49,
};

// One "QGRD" block of the group's stops and the attribute. BLK_SHORT_WRITE,
// GRD_ERR_GRADIENT.
int32_t writeGradientBlock(TStream& s, const CColorSlotGroup& group, const SGradAttr& attr);
// One "QGRD" block from the stream's position into group and attr. On
// failure the stream is put back where the block began.
int32_t readGradientBlock(TStream& s, CColorSlotGroup& group, SGradAttr& attr);
// Up to count gradients of a set appended to the manager; read := how many.
int32_t readGradientBlocks(TStream& s, CGradMngr& manager, int32_t count, int32_t& read);
// Reads a set into the manager, replacing its list or adding to it. fg and
// bg: the foreground and background colours (R, G, B) that stops following
// them take, and the first gradient of a version 1 set. missing (when given)
// gets the number of gradients the header promised but that could not be
// read; a block that cannot be read is skipped by its size.
//
// The set is read whole before the manager is touched: on any nonzero code
// (a bad header, a file that ends inside a block, no readable gradient) the
// manager keeps the list it had, so a damaged file never leaves half a set
// behind. On success, unless appending, the stored current gradient becomes
// current and path the last path; Modified becomes append.
int32_t loadGradientSetFile(const std::string& path, CGradMngr& manager, bool append, uint32_t fg,
                            uint32_t bg, int32_t* missing = nullptr);
// The same from the stream's position; path only becomes the last path.
int32_t readGradientSetFile(TStream& s, CGradMngr& manager, bool append, const std::string& path, uint32_t fg,
                            uint32_t bg, int32_t* missing = nullptr);
// Every gradient but the special two-colour entry, through a temporary file.
int32_t saveGradientSetFile(const std::string& path, CGradMngr& manager);
