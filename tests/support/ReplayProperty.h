// Replay identity as a property: a random sequence of document operations
// (strokes of every engine and paint mode, fills, gradients, tones,
// selections, layer and set operations, moves, merges, flips, turns, canvas
// size and resolution, pastes, text, rulers, filters, the adjustment and
// pattern dialogs, free transforms applied or given up, with undo and redo
// in between) is recorded on a small picture through the document's
// recording operations, as the window does, and then played into fresh
// documents: straight from the recorder and through a saved and reloaded
// event file, at one and at eight pixel threads, and from the saved file as
// a render plays it (the batch mode: a running stroke's colour put off,
// merges held until the end), whose picture must be the window's. Text
// layers are pasted through the clipboard's blocks. Every played document must
// hold what the recorded one holds (layers with their attributes, view,
// pixels and drawn text, masks, rulers with their stored geometry), byte
// for byte, after every event; the recorded one's undo history and its
// recorder must have moved together all along, and each undo or redo must
// have given back the document as it stood before or after its step.
//
// The choices come from a seeded generator (the test) or from the bytes of
// a fuzz input (the fuzz target), so one runner serves both. It needs no
// test framework: a failure comes back as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Faults of the document operations that are known and being mended. While
// a switch is true the generator keeps clear of what sets its fault off, so
// that the property holds for the rest; each switch goes once its mend is in.
//
// Mended: a dissolve draws once for every pixel of its walk, tiles without
// memory included, so a merge with a dissolving layer among the visible ones
// replays with the same noise; layers are dithered.
inline constexpr bool kKnownFault_dissolveSeed = false;
// Mended: one marker of a set is never deleted alone (it left the other
// shown when recording and hidden when replaying), so any layer is deleted.
inline constexpr bool kKnownFault_groupHeadDelete = false;
// Mended: the older merge of every visible layer records a packet of its
// own and keeps an undo step, so it is made.
inline constexpr bool kKnownFault_combineStopsEarly = false;

// Found by this property and not mended yet (each has its plain test):
// Mended: a recorded figure fill, figure selection or gradient draws from
// its points as the packet holds them (whole pixels), so figure points lie
// anywhere.
inline constexpr bool kFoundFault_fractionalFigurePoints = false;

// Mended: a layer staged for a several-layer paste carries the colour under
// its transparent pixels too, so several-layer pastes are made.
inline constexpr bool kFoundFault_pasteLayersDropHiddenColour = false;

// Mended with the resize below: a clipped layer left at the bottom comes
// through a canvas resize alike with undo and without, so the bottom layer
// is deleted under a clipped one too.
inline constexpr bool kFoundFault_clippedLayerLeftAtTheBottom = false;

// Mended: a canvas resize builds the same layers with undo (recording) and
// without (replaying), so canvas resizes are made.
inline constexpr bool kFoundFault_resizeWithUndo = false;

// Mended: a resolution change builds its layers (recording, with undo) as
// it changes them in place (replaying): every attribute kept whatever the
// copy mode, and with the second form a set row keeps its view, which a
// later canvas turn places it by; so resolution changes are made.
inline constexpr bool kFoundFault_resolutionLayerAttributes = false;

// Mended: a filter binds the flow image to its layer before it reads it,
// as the replay does, so a filter after an operation that left the flow on
// another layer filters its own layer.
inline constexpr bool kFoundFault_filterReadsUnboundFlow = false;

// Where the runner's choices come from.
class CReplayChoices {
public:
    // A splitmix64 stream from seed.
    explicit CReplayChoices(uint64_t seed);
    // The bytes in turn; once they are used up every choice is 0 and
    // exhausted() is true.
    CReplayChoices(const uint8_t* data, size_t size);

    // 0 .. n - 1 (0 when n is 0).
    uint32_t below(uint32_t n);
    // lo .. hi, both included.
    int32_t range(int32_t lo, int32_t hi);
    bool chance(uint32_t percent) { return below(100) < percent; }
    bool exhausted() const { return m_exhausted; }

private:
    uint32_t next(uint32_t bytes);
    uint64_t m_state = 0;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0, m_pos = 0;
    bool m_bytes = false, m_exhausted = false;
};

struct SReplayPropertyConfig {
    // Operations tried (refused ones count too); fewer when the choices run out.
    int32_t maxOps = 24;
    // Also play the recording back from a saved event file.
    bool viaFile = true;
    // Folder for that file; empty: the system's temporary folder.
    std::string tempDir;
    // A picture of 24..64 x 20..48 instead of 64..160 x 48..120: every
    // operation costs less, so that a search runs many more sessions.
    bool smallPicture = false;
};

struct SReplayPropertyResult {
    bool ok = true;
    // The first fault found, with the operations that led to it.
    std::string failure;
    // Every operation tried, in order, with the outcome.
    std::vector<std::string> log;
    int32_t eventsRecorded = 0;
    std::string describe() const;
};

// Records one random sequence on a new picture and replays it. Installs its
// own document host and quiet user-interface services for the run and
// restores the pixel thread count, the host and the services after.
SReplayPropertyResult runReplayProperty(CReplayChoices& choices, const SReplayPropertyConfig& config = {});

// The name of every operation the generator may choose (those switched off
// by a fault above left out), as the log names them.
std::vector<std::string> replayPropertyOperations();
