#include "events/evntFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>

#include "document/Paper.h"
#include "document/readBudget.h"
#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/ProgressText.h"
#include "platform/UiServices.h"
#include "platform/blockFile.h"
#include "platform/uiText.h"

namespace {

// The progress dialog of a save, open for the object's lifetime.
class CSaveProgress : public IBlockProgress {
public:
    CSaveProgress(const std::string& caption, int32_t steps) { uiServices().beginProgress(caption, steps); }
    ~CSaveProgress() override { uiServices().endProgress(); }
    CSaveProgress(const CSaveProgress&) = delete;
    CSaveProgress& operator=(const CSaveProgress&) = delete;

    // The dialog shows one line; the second line of the step's item has no
    // place in it.
    void setMsg2(const std::string&) override {}
    void stepIt() override { uiServices().stepProgress(++m_pos); }

private:
    int32_t m_pos = 0;
};

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string saveCaption(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    char caption[1024];
    std::snprintf(caption, sizeof caption, "%s保存中 (%s)", "イベント", name.c_str());
    return caption;
}

} // namespace

bool SaveEventFile(const std::string& path, TPaper& doc, bool withThumbnail, int32_t flags, int32_t version,
                   bool segmented) {
    CEventMngr* rec = doc.recorder();
    if (!rec || !rec->isRecording()) return false;
    try {
        // The file's stream ends with the end packet as its last event; it
        // takes in the status packets written since the last event, as it
        // would had it been recorded. It never enters the recording, so the
        // recording goes on as it was, redo history included, whatever
        // happens to the file.
        const uint8_t fin[2] = {EVG_PAPER, EVP_END};
        SEvChunkSource src(*rec);
        src.storeLength = rec->curLength;
        src.events = rec->eventCnt + 1;
        src.tail = fin;
        src.tailLength = sizeof fin;
        const uint64_t segments = (src.length() + rec->unitLen - 1) / rec->unitLen;
        const int32_t steps = int32_t(std::min<uint64_t>(segments + (withThumbnail ? 1 : 0), INT32_MAX));

        TWaitCursor wait;
        CSaveProgress progress(saveCaption(path), steps);
        TSafeFileStream s(path);
        if (!s.isOpen()) return false;
        if (withThumbnail) {
            progressMessage(uiText(txSavingPart, uiText(txThumbnail)));
            // A thumbnail that cannot be made leaves the stream as it was:
            // the file is complete without one. The merged image it is
            // reduced from must hold still meanwhile.
            TMergeStopGuard hold(doc);
            writeThumbnailBlock(s, doc);
            progress.stepIt();
        }
        progressMessage(uiText(txSavingPart, uiText(txEventData)));
        const sSize size = doc.paperSize();
        const int32_t r = segmented
                              ? writeEventChunkSegmented(s, src, size.x, size.y, version, flags, &progress)
                              : writeEventChunkRaw(s, src, size.x, size.y);
        return r == BLK_OK && s.Commit();
    } catch (const std::exception&) {
        return false;
    }
}

int32_t LoadEventFileForPlay(const std::string& path, TPaper& doc, IBlockProgress* progress) {
    try {
        if (!isFile(path)) return BLK_NO_FILE;
        CEventMngr* rec = doc.recorder();
        if (!rec || !rec->isInitOK()) return EVC_ERR_NO_RECORDER;
        const std::unique_ptr<TFileStream> s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
        if (!s) return BLK_CANNOT_OPEN;
        // The stream is held whole while it plays: it shares the document's
        // budget, as it does inside a document file.
        const sSize paper = doc.paperSize();
        CReadBudget budget(documentReadBudget(paper.x, paper.y, machineMemory()));
        TReadBudgetScope scope(budget);
        const int32_t r = readEventChunk(*s, *rec, progress, true);
        if (r == BLK_OK) rec->fileLoaded = true;
        return r;
    } catch (const std::exception&) {
        return BLK_EXCEPTION;
    }
}

int32_t LoadDocumentEvents(TStream& s, TPaper& doc, IBlockProgress* progress) {
    CEventMngr* rec = doc.recorder();
    if (!rec || !rec->isInitOK()) return EVC_ERR_NO_RECORDER;
    return loadDocumentEvents(s, *rec, progress);
}

int32_t ReadEventFileHeader(const std::string& path, std::unique_ptr<TMTC>& thumbnail, sSize& size) {
    thumbnail.reset();
    try {
        if (!isFile(path)) return BLK_NO_FILE;
        const std::unique_ptr<TFileStream> s = createFileStream(path, fmOpenRead | fmShareDenyWrite);
        if (!s) return BLK_CANNOT_OPEN;
        uint8_t head[40];
        if (const int32_t r = readChunkHead(*s, head)) return r;
        const uint32_t w = getLE32(head + 8), h = getLE32(head + 12);
        if (w > uint32_t(std::numeric_limits<int32_t>::max()) ||
            h > uint32_t(std::numeric_limits<int32_t>::max()))
            return BLK_BAD_SIZE;
        size = sSize{int32_t(w), int32_t(h)};
        if (s->Seek(0, soBeginning) != 0) return BLK_SEEK_FAILED;
        return readThumbnailBlock(*s, thumbnail);
    } catch (const std::exception&) {
        thumbnail.reset();
        return BLK_EXCEPTION;
    }
}
