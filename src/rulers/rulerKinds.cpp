// The built-in ruler kinds, made by their type.
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"

// The three perspective types share one class, so the constructor cannot tell them apart and the
// matching init call lays out one, two or three vanishing points afterwards. The parallel kind has
// no use for r. A type outside the six cases answers nullptr, which callers must test for.
std::unique_ptr<TRulerData> makeRulerOfKind(TRulerType type, const sRect& r, bool initialRuler) {
    switch (type) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree: {
        auto p = std::make_unique<TPerspectiveData>(initialRuler);
        if (type == typeRulerPersOne)
            p->initOnePointParam(r);
        else if (type == typeRulerPersTwo)
            p->initTwoPointParam(r);
        else
            p->initThreePointParam(r);
        return p;
    }
    case typeRulerParallel:
        return std::make_unique<TParallelData>(initialRuler);
    case typeRulerRadiation:
        return std::make_unique<TRadiantData>(r, initialRuler);
    case typeRulerCircle:
        return std::make_unique<TCircleRulerData>(r, initialRuler);
    default:
        return nullptr;
    }
}
