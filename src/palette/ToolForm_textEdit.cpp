// The palette while a text is typed on the canvas: the panes whose commands
// would change the layers, masks or rulers under the editor, and the brush,
// nib, gradient and tone lists, are locked until the typing ends, so that
// every key and click goes to the text.
#include <QWidget>

#include <initializer_list>

#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panes/QsDockView.h"

void TToolForm::initTextEdit(bool controlEnabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{FLayerView, FMaskView, FPenMtdView, FPenNibView,
                                                      FRulerView, FChkGrad, FChkTone})
        if (w) w->setEnabled(controlEnabled);
    // The older layout keeps its brush controls and the rest of the panes
    // by its own rule, which asks whether a text is typed.
    if (FUseOldOptionView) UpdateOptionView(true);
}
