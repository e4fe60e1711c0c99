// What an undone quarter turn of the document cannot get back by turning the
// other way: the rulers, whose angles pass through float arithmetic that does
// not run backwards exactly, and the pixels of text layers, which a turn
// clears (their text is not turned). The turn's undo entry keeps them as they
// were before the turn and puts them back after turning back, so the
// document is the one a replay, which never turned, has.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/vtc.h"
#include "rulers/rulerData.h"

class TPaper;

struct SQuarterTurnKept {
    struct SText {
        int32_t layerID = -1;
        std::unique_ptr<CBlockVMTC> image;
    };
    std::vector<std::unique_ptr<TRulerData>> rulers; // copies, identifiers kept
    int32_t activeRuler = -1;
    std::vector<SText> texts;

    SQuarterTurnKept() = default;
    // A copy of its own (an undo history copied keeps it). Throws
    // std::bad_alloc.
    SQuarterTurnKept(const SQuarterTurnKept& src);
    SQuarterTurnKept& operator=(const SQuarterTurnKept&) = delete;

    // Bytes of the kept text images.
    uint64_t calcMemSize() const;
};

// The rulers and text-layer pixels of P as they are now. Throws
// std::bad_alloc.
std::unique_ptr<SQuarterTurnKept> keepBeforeQuarterTurn(const TPaper& P);

// Puts what kept holds back into P (taking it): each ruler where the list
// still holds a ruler of its identifier at its place, the active ruler, and
// each text layer's pixels where that layer still is a text layer of the
// same size. False when something could not be put back.
bool restoreAfterQuarterTurn(TPaper& P, SQuarterTurnKept& kept);
