// Event files: a recorded stream on its own (".fze"; the earlier
// generations ".vd4", ".vd3", ".qes", ".qe3", ".qe4" and ".qe5" are read the
// same way). A file is an optional "QTNL" thumbnail block followed by one
// event chunk (evntChunk.h).
//
// Codes are those of the chunk (evntChunk.h) and of block files
// (document/blockFile.h): 3 an exception, 4 no such file, 6 it cannot be
// opened, 12 a version above 71, 40 no usable recorder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/exUtils.h"

class TPaper;
class TStream;
class TMTC;
class IBlockProgress;

// Writes the document's recorded stream, closed by an end packet, as an
// event file. The recording must be running. The file is written beside
// path under a temporary name and replaces path only when it was written
// whole, so a failed save keeps the earlier file. The recording itself is
// not touched: the end packet goes to the file only, and the document keeps
// its redo history. The wait cursor and a progress dialog (one step per
// segment, one for the thumbnail) show while it runs. flags and version -1:
// those of a new recording (see writeEventChunkSegmented). With a thumbnail
// that cannot be made the file goes without one.
bool SaveEventFile(const std::string& path, TPaper& doc, bool withThumbnail, int32_t flags, int32_t version,
                   bool segmented);

// Loads an event file into the document's recorder for playback, replacing
// its stream: the version must be 71 or below. The playback itself is
// started by the player afterwards. A stream longer than the document's
// memory budget (readBudget.h) is refused with BLK_MEMORY_BUDGET.
int32_t LoadEventFileForPlay(const std::string& path, TPaper& doc, IBlockProgress* progress = nullptr);

// The event chunk of a native document (loadDocumentEvents in evntChunk.h
// under the document's name): no version check; on failure the stream is
// back where the chunk began and the recorder holds no stream.
int32_t LoadDocumentEvents(TStream& s, TPaper& doc, IBlockProgress* progress);

// The open dialog's preview: the recorded document's size from the chunk
// head and the file's thumbnail (empty when it has none).
int32_t ReadEventFileHeader(const std::string& path, std::unique_ptr<TMTC>& thumbnail, sSize& size);
