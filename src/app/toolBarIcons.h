// The pictures of the main tool bar's buttons, drawn in code so that they stay
// sharp at every screen scale: 24 x 24 logical pixels each, the greyed look
// of a disabled button made by the icon itself.
#pragma once

#include <QIcon>

inline constexpr int kToolBarIconCount = 21;

// Picture index (0 new ... 20 reset the view angle); an empty icon beyond.
QIcon toolBarIcon(int index);
