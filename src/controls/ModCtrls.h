// The numeric controls in one include: the number model, number edits and
// labels with in-place editing, the sliders, and the shared hover rules.
#pragma once

#include "controls/GraphicTrackbar.h"
#include "controls/Hover.h"
#include "controls/NumEdit.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
