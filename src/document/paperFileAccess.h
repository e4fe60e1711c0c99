// What the document file readers and writers store in a document beyond its
// public operations: the canvas flags, the name, the event-continuation mark.
// Only the file code includes this.
#pragma once

#include <string>

#include "document/Paper.h"

struct TPaperFileAccess {
    static bool visMask(const TPaper& p) { return p.bVisMask; }
    static bool enbMask(const TPaper& p) { return p.bEnbMask; }
    static void setVisMask(TPaper& p, bool v) { p.bVisMask = v; }
    static void setEnbMask(TPaper& p, bool v) { p.bEnbMask = v; }
    static void setVisBGPat(TPaper& p, bool v) { p.bVisBGPat = v; }
    static void setFileName(TPaper& p, const std::string& name) { p.m_filename = name; }
    static bool noEventAddMode(const TPaper& p) { return p.m_noEventAddMode; }
    static void setNoEventAddMode(TPaper& p, bool v) { p.m_noEventAddMode = v; }
};
