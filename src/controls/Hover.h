// Hover and usability rules that the custom controls share: only one
// control of a panel shows hover at a time, and a read-only control turns
// the mouse away the way a control without standard events does.
#pragma once

class QWidget;

// Visible, enabled and taking mouse events (not read-only).
bool isUsableControl(const QWidget* w);
// Hover entry: a usable control entered while no widget holds the mouse
// sends a leave to the child of its parent that showed hover before it;
// true when the control may show its hover. checkCapture false skips the capture test (a slider
// being dragged).
bool hoverEnter(QWidget* w, bool checkCapture = true);
// Hover exit: the same test decides whether the control drops its hover.
bool hoverExit(const QWidget* w);
// A read-only control ignores the mouse; the style follows the read-only
// switch alone, so toggling read-only and enabled in any order leaves an
// enabled, editable control that hears the mouse.
void applyReadOnlyStyle(QWidget* w, bool readOnly);
