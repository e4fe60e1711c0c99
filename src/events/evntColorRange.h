// Replay of a selection by colour range.
#pragma once

class CEventMngr;
struct SEvAlphaHead;

// The alpha packet 13/32, its head read: the packed channel replaces the
// mask it names, with the parameters the status record 136 left staged.
// False without staged parameters, for a bad box or a failed replacement.
bool playColorRangeAlpha(CEventMngr& m, const SEvAlphaHead& h);
