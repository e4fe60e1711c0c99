// A control's hint is written "short|long": the short part is the tooltip
// shown beside the control, the long part goes to the status bar's hint
// panel while the pointer is over the control. A hint without a bar is both.
#pragma once

#include <QString>

class QAction;
class QWidget;

QString shortHint(const QString& hint);
QString longHint(const QString& hint);

// Sets the control's tooltip and status tip from its hint; an empty hint
// clears both. A hint changed under the pointer reaches the hint panel at
// once.
void setControlHint(QWidget* w, const QString& hint);
void setControlHint(QWidget* w, const char* hint);
void setControlHint(QAction* a, const char* hint);
