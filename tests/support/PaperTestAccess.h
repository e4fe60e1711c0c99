// The one way tests reach inside a document: references to its fields.
// Build one for a document and use it like the document's own members:
//     TPaperTestAccess in(*P);
//     in.actPaintLevel = PAINT_LEVEL_Qs1;
// The headers of the member types come with it.
#pragma once

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/SelectMng.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/sharedRowImage.h"
#include "paint/gradate.h"
#include "platform/Sync.h"
#include "rulers/rulerMngr.h"

// Gives a test direct read and write access to a document's fields by holding one reference to
// each of them, bound by the constructor to the TPaper passed in. Assigning a member here assigns
// the document's field at once; nothing is copied and nothing is owned, so the document must
// outlive the object. Since the members are references, an accessor cannot be pointed at another
// document later. The inside function builds one for use within a single expression.
struct TPaperTestAccess {
    // The list runs in the order of the declarations below, which is the order C++ initialises in
    // whatever the list says. A non-const reference binds to its exact type, so a field whose type
    // changes in TPaper must change here too.
    explicit TPaperTestAccess(TPaper& p)
        : m_filename(p.m_filename), maxPaintLevel(p.maxPaintLevel), actPaintLevel(p.actPaintLevel),
          m_ownerDW(p.m_ownerDW), bVisCanvasCol(p.bVisCanvasCol), bVisBGPat(p.bVisBGPat),
          m_canvascolor(p.m_canvascolor), m_paperMode(p.m_paperMode), m_paperDPI(p.m_paperDPI),
          m_paperSize(p.m_paperSize), bVisMask(p.bVisMask), bEnbMask(p.bEnbMask),
          m_noEventAddMode(p.m_noEventAddMode), m_ready(p.m_ready), m_visGrid(p.m_visGrid),
          m_gridSize(p.m_gridSize), m_netID(p.m_netID), m_netConnect(p.m_netConnect), m_grad(p.m_grad),
          m_vram(p.m_vram), FMergedImageList(p.FMergedImageList), FFlowImage(p.FFlowImage),
          FUseFlowImage(p.FUseFlowImage), FMergeFlowImageLast(p.FMergeFlowImageLast),
          FLastUpdateRect(p.FLastUpdateRect), m_preview(p.m_preview), layerMngr(p.layerMngr),
          maskMngr(p.maskMngr), FSelectedLayerIndexList(p.FSelectedLayerIndexList), m_select(p.m_select),
          undoMngrEx(p.undoMngrEx), eventMngr(p.eventMngr), FRulerMngr(p.FRulerMngr),
          FStopMergeFlag(p.FStopMergeFlag), FThreadUpdateEvent(p.FThreadUpdateEvent),
          FLayerBindVersion(p.FLayerBindVersion), FNowUndoOrRedo(p.FNowUndoOrRedo),
          FIsModified(p.FIsModified), FMergeLayerFunction(p.FMergeLayerFunction),
          FTemporaryOpacityList(p.FTemporaryOpacityList), m_bDirW(p.m_bDirW), m_bDirWold(p.m_bDirWold),
          m_lastPos(p.m_lastPos), FOnChangeReadyState(p.FOnChangeReadyState),
          FFreeTransformer(p.FFreeTransformer), FSelectSplitter(p.FSelectSplitter),
          FTmpMergeImageList(p.FTmpMergeImageList), FTmpClippingImageList(p.FTmpClippingImageList),
          FTmpClippingImage(p.FTmpClippingImage), FMergeHoldCount(p.FMergeHoldCount) {}

    std::string& m_filename;
    ePaintLevel& maxPaintLevel;
    ePaintLevel& actPaintLevel;
    // A reference to the raw pointer itself: assigning it makes the document point at another
    // window and deletes nothing.
    TDrawWindow*& m_ownerDW;
    bool& bVisCanvasCol;
    bool& bVisBGPat;
    uint32_t& m_canvascolor;
    TPaperMode& m_paperMode;
    int32_t& m_paperDPI;
    sSize& m_paperSize;
    bool& bVisMask;
    bool& bEnbMask;
    bool& m_noEventAddMode;
    bool& m_ready;
    bool& m_visGrid;
    sSize& m_gridSize;
    int32_t& m_netID;
    int32_t& m_netConnect;
    std::unique_ptr<CGradation>& m_grad;
    std::unique_ptr<TTC>& m_vram;
    std::array<std::unique_ptr<TSharedRowTC>, MERGED_IMAGE_LEVEL_COUNT>& FMergedImageList;
    std::unique_ptr<TFlowImage>& FFlowImage;
    bool& FUseFlowImage;
    bool& FMergeFlowImageLast;
    sRect& FLastUpdateRect;
    std::unique_ptr<TMTC>& m_preview;
    // Refers to the owning pointer, so a reset or a move through it destroys or takes away the
    // document's own manager, and references obtained from the old one dangle.
    std::unique_ptr<CLayerMngr>& layerMngr;
    std::unique_ptr<CMaskMngr>& maskMngr;
    std::vector<int32_t>& FSelectedLayerIndexList;
    std::unique_ptr<TSelectMng>& m_select;
    std::unique_ptr<CUndoMngrEx>& undoMngrEx;
    std::unique_ptr<CEventMngr>& eventMngr;
    std::unique_ptr<TRulerMngr>& FRulerMngr;
    // An atomic cannot be copied; through the reference, loads and stores act on the document's
    // own flag.
    std::atomic<bool>& FStopMergeFlag;
    std::shared_ptr<TEvent>& FThreadUpdateEvent;
    uint32_t& FLayerBindVersion;
    bool& FNowUndoOrRedo;
    bool& FIsModified;
    TPaper::TMergeLayerFunction& FMergeLayerFunction;
    std::vector<int32_t>& FTemporaryOpacityList;
    bool& m_bDirW;
    int32_t& m_bDirWold;
    sFPos& m_lastPos;
    TPaper::TPaperChangeReadyState& FOnChangeReadyState;
    std::unique_ptr<IPaperTransformPreview>& FFreeTransformer;
    std::unique_ptr<IPaperMovePreview>& FSelectSplitter;
    std::array<std::unique_ptr<TMTC>, MERGED_IMAGE_LEVEL_COUNT>& FTmpMergeImageList;
    std::array<std::unique_ptr<TMTC>, MERGED_IMAGE_LEVEL_COUNT>& FTmpClippingImageList;
    TMTC*& FTmpClippingImage;
    std::atomic<int32_t>& FMergeHoldCount;
};

// The accessor dies with the full expression, but what is written stays: inside(p).m_ready = true
// sets the field in p.
inline TPaperTestAccess inside(TPaper& p) {
    return TPaperTestAccess(p);
}
