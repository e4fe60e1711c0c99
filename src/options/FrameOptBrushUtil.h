// The brush option panel the option pane shows for every painting tool: the
// nib view and a sample stroke at the top, a strip with the save button and
// the brush's name, and under them five collapsible panels holding the brush
// setting frames. It fills them all from one TPaintParam, relays each change
// through one event with the control that changed as sender, keeps which
// panels the user collapsed in the settings, and sends the wheel either to
// the document window under the mouse or to its own scrolling.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "options/FrameOptBrush.h"

class QLabel;
class TAspectRotation;
class TBrushStrokePreview;

// A panel of the group: an 18-pixel header with the caption that collapses
// and expands it, and one frame below.
class TCategoryPanel : public QWidget {
public:
    TCategoryPanel(const QString& caption, QWidget* parent);

    QString Caption() const { return FCaption; }
    bool Collapsed() const { return FCollapsed; }
    // Fires OnCollapse or OnExpand when the state changes.
    void setCollapsed(bool v);
    // The height while expanded, header included.
    int32_t ExpandedHeight() const { return FExpandedHeight; }
    void setExpandedHeight(int32_t h) { FExpandedHeight = h; }
    QWidget* Frame() const { return FFrame; }
    void setFrame(QWidget* frame);
    QRect HeaderRect() const;

    std::function<void(TCategoryPanel&)> OnCollapse, OnExpand;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString FCaption;
    bool FCollapsed = false;
    int32_t FExpandedHeight = 40;
    QWidget* FFrame = nullptr;
};

// The panels stacked from the top in a vertically scrolling area.
class TCategoryPanelGroup : public QScrollArea {
public:
    explicit TCategoryPanelGroup(QWidget* parent);

    static constexpr int32_t HeaderHeight = 18;
    TCategoryPanel* addPanel(const QString& caption);
    // Stacks the shown panels again and sizes the scrolled area to them.
    void realign();
    int32_t scrollPosition() const;
    void setScrollPosition(int32_t v);

    // A wheel turn over the group (delta as the wheel gives it, +120 up);
    // the handler marks it handled.
    std::function<void(int32_t delta, const QPoint& global, bool& handled)> OnWheel;

protected:
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* FInner;
    std::vector<TCategoryPanel*> FPanels;
};

// The nib of param drawn into the nib view's preview, scaled down to fit.
void drawNibPreview(TAspectRotation& view, const TPaintParam& param);

class TFrameOptBrushImage : public QWidget {
public:
    explicit TFrameOptBrushImage(QWidget* parent = nullptr);
    ~TFrameOptBrushImage() override;

    static constexpr int32_t DesignHeight = 90;
    void init();
    void changePaintMode(TPaintMode pm);
    void changePaintParam(const TPaintParam& param);
    void setShapeImage(const TPaintParam& param, bool AUpdatePreview);

    TAspectRotation* AspRot() const { return FAspRot; }
    TBrushStrokePreview* StrokePreview() const { return FStrokePreview; }
    // The parameters the nib view draws; not owned.
    const TPaintParam* FPaintParam = nullptr;
    // The sample stroke is painted only once the palette is fully built.
    bool PreviewReady = true;

    std::function<void(const void* sender)> FOnChange;
    std::function<void(const void* sender, int32_t X, int32_t Y)> FOnAspRotShowPopup;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void drawNib(TAspectRotation& view);

    TAspectRotation* FAspRot = nullptr;
    TBrushStrokePreview* FStrokePreview = nullptr;
};

class TFrameOptBrushUtil : public QWidget {
public:
    explicit TFrameOptBrushUtil(QWidget* parent = nullptr);
    ~TFrameOptBrushUtil() override;

    // Wires the events once the owner has set the three below.
    void init();
    void initView(TPaintMode pm, TToolSubKind sk, const TPaintParam& param);
    void setParam(const TPaintParam& param);
    void changePaintParam(const TPaintParam& param);
    void setToolName(const QString& str);
    void setToolDens(int32_t value);

    std::function<void(const void* sender)> FOnChange;
    std::function<void()> FOnToolSave;
    std::function<void(const void* sender, int32_t X, int32_t Y)> FOnAspRotShowPopup;
    // Offered a wheel turn first; true when the document window under the
    // mouse took it.
    std::function<bool(int32_t delta, const QPoint& global)> FOnDocumentWheel;

    TPaintMode PaintMode() const { return FPaintMode; }
    TFrameOptBrushImage* FrameOptBrushImage() const { return FImage; }
    TFrameOptBrush* FrameOptBrush() const { return FBrush; }
    TFrameOptStrokeMethod* FrameOptStrokeMethod() const { return FStrokeMethod; }
    TFrameOptStroke* FrameOptStroke() const { return FStroke; }
    TFrameOptGamma* FrameOptGamma() const { return FGamma; }
    TFrameOptDistribute* FrameOptDistribute() const { return FDistribute; }
    TQsGlyphButton* BtnToolSave() const { return FBtnToolSave; }
    QLabel* lblToolName() const { return FLblToolName; }
    TCategoryPanelGroup* CategoryPanelGroupBrush() const { return FGroup; }
    enum TPanelIndex { cpBrush, cpStrokeMethod, cpStroke, cpGamma, cpDistribute };
    TCategoryPanel* Panel(TPanelIndex i) const { return FPanels[size_t(i)]; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layout();
    void panelCollapse(TPanelIndex i, bool collapsed);
    int32_t frameHeight(TPanelIndex i) const;
    void groupWheel(int32_t delta, const QPoint& global, bool& handled);

    TFrameOptBrushImage* FImage = nullptr;
    QWidget* FPanel1 = nullptr;
    TQsGlyphButton* FBtnToolSave = nullptr;
    QLabel* FLblToolName = nullptr;
    TCategoryPanelGroup* FGroup = nullptr;
    std::array<TCategoryPanel*, 5> FPanels{};
    TFrameOptBrush* FBrush = nullptr;
    TFrameOptStrokeMethod* FStrokeMethod = nullptr;
    TFrameOptStroke* FStroke = nullptr;
    TFrameOptGamma* FGamma = nullptr;
    TFrameOptDistribute* FDistribute = nullptr;
    TPaintMode FPaintMode = pmPencil5;
    bool FUpdate = false;
};
