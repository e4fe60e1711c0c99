# Precompiled headers for the targets that include Qt's headers.
#
# A window's source spends most of its compile parsing Qt's headers; parsed
# once per target into a precompiled header, they cost each source only the
# loading of that file.
#
# ccache serves sources that use a precompiled header only with the
# sloppiness below: it cannot see which macros a source defines before the
# header or whether it uses the time macros (none of ours do), and the header
# is made moments before the sources that use it. The target's own launcher
# sets it, so that no other target is cached more loosely.
#
# zul_precompile(<target> <header>...) precompiles the headers for target.
function(zul_precompile target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  # clang writes the header's time into the precompiled file and refuses it
  # when the time differs: a fresh clone's header (same text, newer time)
  # could then not use one the compiler cache gives back.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# The Qt headers the user-interface sources include most.
set(ZUL_PCH_QT_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QCursor> <QEvent> <QGroupBox> <QGuiApplication>
  <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMdiArea> <QMdiSubWindow> <QMenu> <QMouseEvent> <QPainter>
  <QPointer> <QPushButton> <QRadioButton> <QScreen> <QString> <QTimer> <QWheelEvent> <QWidget>)

# What most test sources include: the standard headers and GoogleTest.
set(ZUL_PCH_TEST_HEADERS
  <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <functional>
  <memory> <random> <set> <string> <vector>)
