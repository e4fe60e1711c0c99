// The drawing-event recorder and player that each document owns.
//
// Every change to a document goes through one of its event operations, which
// has the recorder write the status records the change depends on and then
// the change's packet; undo and redo of the document move the recorder by
// whole events. This object holds the segmented stream (CEventStore), the
// objects whose state the status records take, and the recording state. The
// packet writers of the document's operations, the status records, event
// files and the player build on it.
#pragma once

#include <cstdint>
#include <memory>

#include "events/evnt.h"
#include "events/evntStore.h"

class TPaper;
class TStroke;
class CToneMngr;
class CPenRender;
class CPenRender5;
class CStrokeMngr;
class CStrokeMngr5;
class CColorSlotGroup;

// Version of the event format this program writes (and assumes when nothing
// was loaded).
constexpr uint8_t EV_FILE_VERSION = 71;

// The application status record written at the start of every recording.
constexpr uint16_t EV_APP_VER_MAJOR = 5;
constexpr uint16_t EV_APP_VER_MINOR = 517;

class CEventMngr : public CEventStore {
public:
    // owner: the document; unitLen: segment size (64 KiB for a document);
    // limit: bytes the segment list is first sized for (1 MiB).
    CEventMngr(TPaper* owner, uint32_t unitLen, uint32_t limit);
    ~CEventMngr() override;

    TPaper* ownerPaper = nullptr;
    TStroke* ownerStroke = nullptr; // the pen whose values the status records take
    CPenRender* ownerPenRender = nullptr;
    CPenRender5* ownerPenRender5 = nullptr;
    CStrokeMngr* ownerStrokeMngr = nullptr;   // paint level 4
    CStrokeMngr5* ownerStrokeMngr5 = nullptr; // newest engine
    CToneMngr* ownerToneMngr = nullptr;
    std::unique_ptr<CColorSlotGroup> curGradGroup; // last recorded or replayed stops (owned)

    bool fileLoaded = false;               // the stream came from a file or continues a playback
    uint8_t fileVersion = EV_FILE_VERSION; // of the loaded stream
    uint16_t fileExtFlags = 0;             // flags word of the loaded event chunk
    SEvAppStat appStat = {};               // last written application status

    // Empties the store and prepares the event table with room for backMax
    // events behind and foreMax ahead; takes the pen and tone manager. False
    // when the recorder has no segment size or memory is short.
    bool start(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax);
    // start, then records from now on, beginning with the application status.
    bool startRecording(TStroke* stroke, CToneMngr* toneMngr, int32_t backMax, int32_t foreMax);
    // Empties the store; the document goes on without recording.
    void stopRecording();
    bool isPlaying() const { return curStatus == esPlaying; }

    // The document's active renderers, taken when recording starts; set by the
    // document before startRecording and whenever it replaces them.
    void setOwnerRenderers(CPenRender* render4, CPenRender5* render5);
    // The document's current stroke managers (it calls this whenever it
    // changes them).
    void updateStrokeMngr(CStrokeMngr* mngr4, CStrokeMngr5* mngr5);

    // Copies the written flags out and clears the target record's, so that the
    // next event states its target again (the document calls it after an
    // event undo).
    void disableEnbStat(bEvEnbF& out);

    // Writes a status record unless it equals the one written last (and is
    // still flagged): 0 unchanged, 1 written (or stored while not
    // recording), 2 the write failed.
    int writeStatusIfChanged(uint8_t code, eEvEnbF flag, void* stored, const void* rec, uint32_t len);
    // The application status record; true while not recording.
    bool writeControlStatus();

    // Ends the recording for a save: writes the end packet as an event and
    // stops accepting packets. True while not recording.
    bool pushEventFin();
    // Takes the end packet out again after the save and goes on recording.
    // False, with nothing changed, unless the last event is the end packet.
    bool removeEventFin();
};
