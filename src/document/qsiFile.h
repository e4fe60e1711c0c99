// The native document file (".qsi"): a flat sequence of blocks. The header
// block "QPIM" comes first (docHeader.h); then the thumbnail the open
// dialog shows, a "QTNL" picture block (paint/presetBlock.h; files of older
// writers have none); then each layer as a "QLYR" block
// followed by its "QBIM" tile runs and, for a text layer, its "QLTC" text
// with one "QLCC" block per character; the masks ("QMSK", maskFile.h); the
// ruler list record "QRLI"; the recorded events ("QEVP" or "QEVS",
// events/evntChunk.h). A block's sub-blocks follow it at the same level.
//
// The model (Paper.h, Layer.h) knows nothing of these bytes. Every reader
// treats the file as hostile: sizes are checked against what remains and
// against the limits of the model before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/exUtils.h"
#include "platform/blockFile.h"

class TStream;
class TPaper;
class CLayerData;
class CLayerMngr;
struct TEditTextData;

inline constexpr uint32_t QLYR_TAG = blockTag("QLYR");
inline constexpr uint32_t QBIM_TAG = blockTag("QBIM");
inline constexpr uint32_t QLTC_TAG = blockTag("QLTC");
inline constexpr uint32_t QLCC_TAG = blockTag("QLCC");
inline constexpr uint32_t QRLR_TAG = blockTag("QRLR");
inline constexpr uint32_t QRLI_TAG = blockTag("QRLI");
inline constexpr uint32_t LAYER_HEADER_SIZE = 72;
inline constexpr uint32_t TEXT_HEADER_SIZE = 48;
// The longest name area a layer block may carry: a name of 65535 bytes (its
// stored length is 16 bits) padded to a multiple of 4.
inline constexpr uint32_t LAYER_MAX_NAME_AREA = 65536;
// The longest name the writer stores: 32767 UTF-16 units and the first byte
// of the terminator fill the 16-bit length. A longer name read from a file
// (an area without terminator, or 8-bit text) is cut to this, so that what
// opens can be saved again.
inline constexpr size_t LAYER_MAX_NAME_UNITS = 32767;
// title cut to at most LAYER_MAX_NAME_UNITS UTF-16 units, never inside a pair.
std::string clampLayerName(const std::string& title);
// A side of a stored layer image: layers reach beyond a paper of at most
// 10000 pixels only by what moving and transforming can, far below this.
inline constexpr int32_t LAYER_FILE_MAX_SIDE = 32767;
// Tiles one run may hold (16 MiB of pixels): the writer cuts runs of at most
// 256 tiles; a hostile run cannot ask for more.
inline constexpr int32_t LAYER_MAX_RUN_TILES = 4096;

// Codes of the document reader and writer beside the shared block-file codes.
enum TQsiFileCode : int32_t {
    QSI_SKIPPED = 2,              // a sub-block met at the top level
    QSI_TOP_LEVEL_THUMBNAIL = 19, // a picture block at the top level that is not a thumbnail
    QSI_LAYER_CREATE = 21,
    QSI_TILE_GEOMETRY = 22,
    QSI_EMPTY_RUN = 23,
    QSI_ENCODING = 24,
    QSI_RUN_LENGTHS = 25,
    QSI_TILE_OUTSIDE = 26,
    // A layer image larger than LAYER_FILE_MAX_SIDE or empty, or a tile grid
    // that is not the image's own.
    QSI_LAYER_SIZE = 50,
    // A name area beyond LAYER_MAX_NAME_AREA, or a font name longer than
    // its field.
    QSI_NAME_LENGTH = 51,
    // A text layer's text of a later form: passed over, the layer kept with
    // its pixels and an empty text; the document was read only in part.
    QSI_TEXT_VERSION = 52,
    QSI_RULER_NO_MANAGER = 67,
    QSI_RULER_COUNT = 68,
    // A ruler that could not be made, or whose kind cannot be stored.
    QSI_RULER_KIND = 69,
    // The document already holds as many layers as it may (LAYER_COUNT_LIMIT);
    // on writing, a list longer than that, or more masks than MASK_COUNT_LIMIT.
    QSI_LAYER_COUNT = 70,
};
inline constexpr const char* kLayerCountText = "レイヤー数が上限を超えています";
inline constexpr const char* kMaskCountText = "マスク数が上限を超えています";

// Reads a whole file into the (already created) document. Codes: BLK_NO_FILE,
// BLK_CANNOT_OPEN, the header's codes (the document is then unchanged),
// BLK_EXCEPTION, BLK_MEMORY_BUDGET (the blocks would claim more memory than
// documentReadBudget allows: every layer, mask and event read is dropped
// again and the document is left blank, without a name). A block that fails is reported by a warning and
// loading goes on; blockCode (when given) receives the last block's code, 0 when every block was read. A
// document that was read only in part keeps no file name, so that the next save asks where to go instead of
// replacing the good file with a partial document.
int32_t loadDocumentFile(TPaper& paper, const std::string& fileName, int32_t* blockCode = nullptr);
// The same from a stream standing at the header; fileName becomes the
// document's name.
int32_t loadDocument(TPaper& paper, TStream& s, const std::string& fileName, int32_t* blockCode = nullptr);
// The block loop over a stream standing behind the header; fileVersion
// decides how names are read.
int32_t readDocumentBlocks(TStream& s, TPaper& paper, int32_t fileVersion, IBlockProgress* progress);
// Called with the stream behind a "QLYR" head: the header, the name, the
// tile runs and, for a text layer, the text.
int32_t readLayerBlock(TStream& s, TPaper& paper, uint32_t size, int32_t fileVersion,
                       IBlockProgress* progress);
// The runs covering the layer's level-0 tiles in row-major order.
int32_t readTileRuns(TStream& s, CLayerData& layer);
// Pairs the begin and end markers of the layer sets of a list just read,
// innermost first. A marker without its partner becomes a plain layer (the
// merge relies on pairs); false when there was one.
bool pairLayerSets(CLayerMngr& layers);
// The "QLTC" block and its characters.
int32_t readTextBlock(TStream& s, CLayerData& layer);
// The text header behind a "QLTC" head.
struct SBlkTextData {
    sPos pos{0, 0};
    sBox box{0, 0, 0, 0};
    uint32_t count = 0;
    uint16_t align = 0;
    uint16_t vert = 0;
    uint32_t ver = 0;
    uint32_t textLength = 0;
};
// The 40 bytes at p.
SBlkTextData parseTextHeader(const uint8_t* p);
// One character record behind its 8-byte head (234 bytes in version 1, 232
// in older ones): c gets the character, font and style, outlineLen the
// length of the outline that follows the record. BLK_SHORT_READ when size
// is below the record's, QSI_NAME_LENGTH for a font name beyond its field.
constexpr size_t characterRecordSize(uint32_t version) {
    return version == 1 ? 234 : 232;
}
int32_t parseCharacterRecord(const uint8_t* rec, size_t size, uint32_t version, TEditTextData& c,
                             uint32_t& outlineLen);
// The outline of outlineLen bytes at p into c: outlineLen / 16 curves (a
// remainder of fewer than 16 bytes is passed over).
void parseCharacterOutline(const uint8_t* p, uint32_t outlineLen, TEditTextData& c);
// The version 1 record of c without its head (234 bytes), then its outline
// and, withMask, its glyph mask (the clipboard carries it, a document not).
// False when the record came out at another size.
bool writeCharacterRecord(class ByteWriter& w, const TEditTextData& c, bool withMask);
// The bytes of c's outline a record stores.
size_t characterOutlineBytes(const TEditTextData& c);

// Writes the document as a version 2 file, through a temporary file that
// replaces fileName only when every block was written.
int32_t saveDocumentFile(TPaper& paper, const std::string& fileName);
// The same onto a stream.
int32_t writeDocument(TStream& s, TPaper& paper);
// With sizeOut the block's total length is stored and nothing written.
int32_t writeLayerBlock(TStream& s, const CLayerData& layer, uint32_t* sizeOut);
int32_t writeTileRuns(TStream& s, const CLayerData& layer);
int32_t writeTextBlock(TStream& s, const CLayerData& layer);
