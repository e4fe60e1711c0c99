#pragma once

#include <QIcon>

// The program's icon, drawn at the sizes a desktop asks for: every window of
// the program carries it (the application's icon is each window's default).
QIcon programIcon();
