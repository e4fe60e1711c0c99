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
# With clang the precompiled file names the header it was made from by its
# absolute path, and a file the compiler cache gives back was made in another
# clone, perhaps one since deleted: clang then refuses it. So clang's header
# is written outside the checkout, at a path every clone on the machine
# shares (named by its text), and compiled by an object library of its own
# with the target's settings; the target's sources load it with -include-pch,
# whose path ccache makes relative to the checkout.
set(ZUL_PCH_HOME "" CACHE PATH "Where clang's precompiled header sources are written (empty: the user's cache folder)")

# Copies what decides a compile of target's sources onto the library that
# makes its precompiled header: call after target is fully set up.
function(zul_pch_copy_settings target pch)
  foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
    get_target_property(v ${target} ${p})
    if(NOT v)
      continue()
    endif()
    if(p STREQUAL "COMPILE_OPTIONS")
      target_compile_options(${pch} PRIVATE ${v})
    elseif(p STREQUAL "COMPILE_DEFINITIONS")
      target_compile_definitions(${pch} PRIVATE ${v})
    elseif(p STREQUAL "INCLUDE_DIRECTORIES")
      target_include_directories(${pch} PRIVATE ${v})
    else()
      target_link_libraries(${pch} PRIVATE ${v})
    endif()
  endforeach()
  get_target_property(v ${target} SYSTEM_INCLUDE_DIRECTORIES)
  if(v)
    target_include_directories(${pch} SYSTEM PRIVATE ${v})
  endif()
endfunction()

# zul_precompile(<target> <header>...) precompiles the headers for target;
# call it once the target's settings are complete.
function(zul_precompile target)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(_loose "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${_loose}")
    endif()
    return()
  endif()
  set(home "${ZUL_PCH_HOME}")
  if(NOT home)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(home "$ENV{XDG_CACHE_HOME}/zul/pch")
    else()
      set(home "$ENV{HOME}/.cache/zul/pch")
    endif()
  endif()
  set(text "// Precompiled for the zul build: the headers most of a target's sources include.\n")
  foreach(h IN LISTS ARGN)
    string(APPEND text "#include ${h}\n")
  endforeach()
  string(MD5 key "${text}")
  set(hdr "${home}/${key}.hxx")
  # Written once and never rewritten, by a rename so that two clones
  # configuring at once never see half a file.
  if(NOT EXISTS "${hdr}")
    string(RANDOM LENGTH 12 tmp)
    file(WRITE "${hdr}.${tmp}" "${text}")
    file(RENAME "${hdr}.${tmp}" "${hdr}")
  endif()
  set(pch ${target}_pch)
  add_library(${pch} OBJECT "${hdr}")
  set_source_files_properties("${hdr}" PROPERTIES LANGUAGE CXX)
  zul_pch_copy_settings(${target} ${pch})
  # Templates the headers use are instantiated once, in the header, in place
  # of once per source.
  target_compile_options(${pch} PRIVATE -x c++-header -Xclang -emit-pch -fpch-instantiate-templates)
  # No time in the file: a fresh clone's copy is the same bytes.
  target_compile_options(${pch} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  # Where CMake puts the object of a source outside the tree: its whole
  # path below the target's folder. Named here (a generator expression is not
  # read in OBJECT_DEPENDS) so that every source waits for the file; should
  # CMake ever name it otherwise, the build stops on the missing file.
  string(REGEX REPLACE "^/+" "" rel "${hdr}")
  set(obj "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${pch}.dir/${rel}.o")
  target_compile_options(${target} PRIVATE "SHELL:-include-pch ${obj}")
  get_target_property(srcs ${target} SOURCES)
  set_property(SOURCE ${srcs} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS "${obj}")
  # Sources the build makes (Qt's meta-object code) wait for the generator,
  # which waits for the precompiled file.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${pch})
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_target_properties(${target} ${pch} PROPERTIES CXX_COMPILER_LAUNCHER "${_loose}")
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

# What most engine sources include: only standard headers, so that a source
# which forgets one still fails in the builds without a precompiled header.
set(ZUL_PCH_CORE_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <filesystem> <functional> <memory> <mutex> <new>
  <string> <vector>)

# What most benchmark sources include.
set(ZUL_PCH_BENCH_HEADERS
  <benchmark/benchmark.h> <algorithm> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <memory> <random> <string>
  <vector>)
