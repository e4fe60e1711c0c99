// Replay identity as a property: a random sequence of document operations
// (strokes of every engine and paint mode, fills, gradients, tones,
// selections, layer and set operations, moves, merges, flips, turns, canvas
// size, pastes, with undo and redo in between) is recorded on a small
// picture through the document's recording operations, as the window does,
// and then played into fresh documents: straight from the recorder and
// through a saved and reloaded event file, at one and at eight pixel
// threads. Every played document must hold what the recorded one holds,
// byte for byte, after every event; and the recorded one's undo history and
// its recorder must have moved together all along.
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
// A layer takes its dissolve seed from the clock, so dissolving layers and
// merges replay with other noise: no dissolve is switched on.
inline constexpr bool kKnownFault_dissolveSeed = true;
// The transparency lock of the active layer (index -1) changes and pushes
// an undo entry but records nothing: the lock goes through an explicit index.
inline constexpr bool kKnownFault_maskProtectActiveIndex = true;
// The selection from a text layer pushes an undo entry without a packet:
// never asked for.
inline constexpr bool kKnownFault_selectText = true;
// An undo step dropped because its layer is gone keeps its recorded event:
// undo and redo are not interleaved with operations that take layers away.
inline constexpr bool kKnownFault_droppedUndoStep = true;
// A position change through the layer properties makes a same-size copy:
// the properties leave the position alone.
inline constexpr bool kKnownFault_propertyPosition = true;
// A moved layer keeps growing (it is never refitted): layers are not moved.
inline constexpr bool kKnownFault_movedLayerGrows = true;
// Deleting a set's head deletes it as a plain layer: only raster layers are
// deleted one by one.
inline constexpr bool kKnownFault_groupHeadDelete = true;
// The older merge of every visible layer reports success when it stops
// early, with a change and no undo entry: not asked for.
inline constexpr bool kKnownFault_combineStopsEarly = true;
// The text status records are refused by the player: no text layers.
inline constexpr bool kKnownFault_textStatus = true;
// The replayed paper is created without its default rulers: rulers are left
// out of the comparison.
inline constexpr bool kKnownFault_createRulers = true;
// A nib holding an image with a non-image shape type fails the pen status:
// nibs stay the standard ones.
inline constexpr bool kKnownFault_imageNibType = true;

// Found by this property and not mended yet (each has its plain test):
// figure fills, figure selections and gradients draw with the points as
// given but record them rounded to whole pixels, so a point off the pixel
// grid replays elsewhere. Figure points stay on whole pixels.
inline constexpr bool kFoundFault_fractionalFigurePoints = true;

// A layer inserted at its own place (or past the top) is taken for a memory
// failure: the whole undo history of the document goes, the recorder's
// stays. Layers are inserted elsewhere only.
inline constexpr bool kFoundFault_insertOntoItself = true;

// A layer staged for a several-layer paste carries only the box of its
// visible pixels: the colour under transparent pixels (a new layer filled
// with a clear colour, say) replays as 0, and shows after a mask fill. No
// several-layer pastes.
inline constexpr bool kFoundFault_pasteLayersDropHiddenColour = true;

// A canvas resize made with undo (recording) gives other layers than the
// same resize without it (replaying): locks, clipping and the visibility of
// set markers are dropped, set markers keep their old size and place. No
// canvas resizes.
inline constexpr bool kFoundFault_resizeWithUndo = true;

// A new layer's default caption counts the layers added before it, undone
// ones included, so a replay (which never saw those) names it otherwise.
// New layers are added with a name.
inline constexpr bool kFoundFault_defaultCaptionAfterUndo = true;
// Removing a mask leaves another current mask when recording than when
// replaying. Masks are not removed.
inline constexpr bool kFoundFault_maskRemoveCurrent = true;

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
