// The free transform as the document's merge draws it.
//
// The merge thread composes the transformed layers while the user keeps
// dragging the frame on the user-interface thread. The merge therefore never
// reads the transformer the user edits: it renders from a copy of its own,
// and the frame reaches that copy only through handOver, which the document
// calls while its merge is held. The one signal that crosses threads while
// the merge runs is the stop flag, an atomic.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "document/PaperServices.h"
#include "transform/selectTransform.h"

class TTransformPreview final : public IPaperTransformPreview {
public:
    // A preview of live: a render copy with its first rectangle, target,
    // kind, generation, paper size and base mask, showing its current
    // frame. nullptr when live is not set up or the copy cannot be had.
    static std::unique_ptr<TTransformPreview> create(const TSelectTransform& live);
    ~TTransformPreview() override;

    // The frame, perspective ratio and kind of live become what the merge
    // draws; the positions are recomputed when any of them changed. Only
    // while the merge is held.
    void handOver(const TSelectTransform& live);
    // While the handles are dragged every level is drawn with nearest
    // sampling, so that the preview follows the pointer.
    void setDragging(bool value) { FDragging.store(value); }
    bool dragging() const { return FDragging.load(); }
    // The kind a merge of this level draws with: nearest above level 0 (the
    // finer kinds only draw level 0) and while dragging, else the
    // transform's own kind.
    eMappingMethod kindFor(int32_t level) const;

    bool isTransformingImage() const override;
    // Set up with a target that takes the selection along.
    bool isTransformingSelection() const;
    bool transformPointsIsConvex() const override;
    void setStopMergeFlag(bool value) override;
    void CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                            uint32_t opacity) override;
    void BltTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                           uint32_t opacity) override;
    void MixTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                           uint32_t version, uint32_t opacity) override;
    // Made on the first merge at rest and kept until the frame or its kind
    // changes: the apply's own render, so the picture does not change at
    // Enter.
    const CLayerData* restingLayer(const TPaper& paper, int32_t index) override;

    // The render copy (merge thread, or any thread while the merge is held).
    TSelectTransform& renderer() { return *FRender; }

private:
    explicit TTransformPreview(std::unique_ptr<TSelectTransform> render);
    std::unique_ptr<TSelectTransform> FRender;
    eMappingMethod FKind = mmAnisotropic;
    std::atomic<bool> FDragging{false};
    std::mutex FRestingLock;
    std::map<int32_t, std::unique_ptr<CLayerData>> FResting;
};
