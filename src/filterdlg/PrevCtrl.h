// The preview pane of the filter dialogs: part of the layer at a chosen
// zoom over a checkerboard, with a zoom slider (100 % in its middle) and
// number, dragged with the mouse to pan. TPreviewFilter shows the filter's
// result for the visible part only.
#pragma once

#include <QWidget>

#include <cstdint>

#include "controls/NumMngr.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/exUtils.h"

class CFlt4Core;
class CLayerData;
class IFltDrawWindow;
class QLabel;
class QTimer;
class TCustomNumLabel;
class TFlowImage;
class TGraphicTrackbar;
class TPreviewPaintBox;

class TPreviewFrame : public QWidget {
public:
    explicit TPreviewFrame(QWidget* parent = nullptr);
    ~TPreviewFrame() override;

    TPreviewPaintBox* PaintBox1;
    TGraphicTrackbar* Track1;
    TCustomNumLabel* Label1;
    QLabel* Static1;
    QLabel* Static1Unit;
    QTimer* Timer1;
    TNumMngr Num1;

    IFltDrawWindow* DrawWindow = nullptr;
    CLayerData* LayerData = nullptr;
    TFlowImage* FlowImage = nullptr;
    // Area averaging when the view rests; a plain stretch while dragging.
    bool SmoothZoom = true;

    // False, nothing bound, when the window, the flow image or the layer is
    // missing or nothing of the layer is selected.
    virtual bool Attach(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex);
    virtual int32_t GetContentWidth() const;
    virtual int32_t GetContentHeight() const;
    virtual void DrawViewTC();

    // A zoom change from the slider (fromTrack) or the number.
    void ValueChange(bool fromTrack);
    // The slider's mapping: the linear position to the slider's and back.
    float Track1InFilter(float p) const;
    float Track1OutFilter(float p) const;

    int32_t DstLeft() const;
    int32_t DstTop() const;
    int32_t DstWidth() const { return FDstTC.m_dwWidth; }
    int32_t DstHeight() const { return FDstTC.m_dwHeight; }
    void setDstWidth(int32_t v);
    void setDstHeight(int32_t v);
    int32_t SrcLeft() const { return FSrcPos.x; }
    int32_t SrcTop() const { return FSrcPos.y; }
    void setSrcLeft(int32_t v);
    void setSrcTop(int32_t v);
    int32_t SrcAdjWidth() const { return FSrcTC.m_dwWidth; }
    int32_t SrcAdjHeight() const { return FSrcTC.m_dwHeight; }

    const TTC& ViewTC() const { return FViewTC; }
    // The paint box as a plain widget, for owners that watch its events.
    QWidget* PaintBoxWidget() const;
    bool Dragging() const { return Drag; }

    // The paint box's mouse.
    void PaintBox1MouseDown(int32_t x, int32_t y);
    void PaintBox1MouseMove(int32_t x, int32_t y, bool leftHeld);
    void PaintBox1MouseUp();
    void Timer1Timer();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* target, QEvent* e) override;
    // The view composed from FSrcTC (steps shared by both frames).
    void composeView(uint32_t background);

    TTC FViewTC;
    int32_t FZoomPos = 8;
    TMTC FDstTC;
    TMTC FSrcTC;
    TPoint FSrcPos{0, 0};
    int32_t FLastX = 0, FLastY = 0;
    bool Drag = false;
    bool Scale = false;
    bool UpdateValue = false;

private:
    // The unfiltered pixels of the flow image under the shown part.
    void sourceFromFlow();
};

class TPreviewFilter : public TPreviewFrame {
public:
    explicit TPreviewFilter(QWidget* parent = nullptr);
    ~TPreviewFilter() override;

    CFlt4Core* FltMngr = nullptr;
    const void* ArgPtr = nullptr;
    int32_t ArgSize = 0;

    bool Attach(CFlt4Core* core, const void* record, int32_t size);
    void DrawViewTC() override;
    using TPreviewFrame::Attach;
};
