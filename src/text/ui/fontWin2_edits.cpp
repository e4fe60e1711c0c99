// The font window's number edits. Apart from the window's own source: the
// edit's alignment names and the text alignment names cannot meet in one
// source.
#include "controls/NumEdit.h"

TCustomNumEdit* makeFontNumEdit(QWidget* parent, TNumMngr& model, int x, int y, int maxLength) {
    auto* e = new TCustomNumEdit(parent);
    e->setGeometry(x, y, 60, 20);
    e->setFormatString("%1.0f");
    e->setAssociate(&model);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

void freeFontNumEdit(TCustomNumEdit* e) {
    delete e;
}
