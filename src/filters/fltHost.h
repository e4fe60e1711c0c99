// What a filter needs of the document window it runs in. The filter driver
// and its routines live in the engine; the window (or a test) implements
// this, so filters run and are tested without a user interface.
#pragma once

#include "image/exUtils.h"

class TPaper;

class IFltDrawWindow {
public:
    virtual ~IFltDrawWindow() = default;
    // The document; nullptr when the window holds none.
    virtual TPaper* paper() const = 0;
    // Recompose rect (paper coordinates) on the merge thread; refreshPanes
    // asks the palette's layer, mask and ruler panes to refresh as well.
    virtual void StartMergeThread(const sRect& rect, bool refreshPanes) = 0;
    virtual void setModified(bool modified) = 0;
    // The whole paper view again, with the selection outline.
    virtual void UpdatePaperView() = 0;
    virtual void Repaint() = 0;
};
