cmake_minimum_required(VERSION 3.20)
# The folders are layered, and includes point one way: a file includes
# headers of its own folder and of the folders below it. Bottom up:
set(order platform image paint tools text rulers document events transform filters settings
          controls qt ui panels panes options dialogs filterdlg view palette app)
# platform/qt counts as the room "qt", any <folder>/ui/ subfolder as the room
# "ui" (the Qt dialogs and windows of an engine subsystem).
#
# The pairs that may still point up, each for its reason:
#   document -> events     an operation records itself as it runs
#   document -> transform  the document owns the open free transform and move
#   paint -> document      a stroke paints through the document's masks and reads
#                          the document file's preset records
#   ui -> view, panels -> view  the ruler and text windows and the layer,
#                          mask and ruler lists work on the document window
set(allowed "document>events" "document>transform" "paint>document" "ui>view" "panels>view")
#
# Run as
#   cmake -DSRC=<source folder> -P includeDirection.cmake
# and it fails naming every offending line.
if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "includeDirection: SRC must name the source folder")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

function(room_of path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts n)
  list(GET parts 0 first)
  set(r "${first}")
  if(n GREATER 2)
    list(GET parts 1 second)
    if(first STREQUAL "platform" AND second STREQUAL "qt")
      set(r qt)
    elseif(second STREQUAL "ui")
      set(r ui)
    endif()
  endif()
  set(${out} "${r}" PARENT_SCOPE)
endfunction()

list(JOIN order "|" folders)
set(offences "")
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.hpp" "${SRC}/*.cpp")
list(SORT files)
foreach(rel IN LISTS files)
  room_of("${rel}" from)
  list(FIND order "${from}" fromRank)
  if(fromRank LESS 0)
    continue()
  endif()
  file(STRINGS "${SRC}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${folders})/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
    room_of("${CMAKE_MATCH_1}" to)
    list(FIND order "${to}" toRank)
    if(toRank GREATER fromRank AND NOT "${from}>${to}" IN_LIST allowed)
      string(STRIP "${line}" line)
      list(APPEND offences "${rel}: ${line}")
    endif()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "these includes point up the layers:\n  ${text}")
endif()
message(STATUS "includeDirection: every include points down the layers")
