# The layers point one way: platform/ and image/ sit below the subsystems that
# build on them, so none of their files includes a header from events/ or from
# any folder above it, and platform/ includes nothing from image/. Run as
#   cmake -DSRC=<source folder> -P includeDirection.cmake
# and it fails naming every offending line.
if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "includeDirection: SRC must name the source folder")
endif()

get_filename_component(SRC "${SRC}" ABSOLUTE)
set(lower platform image)
set(upper events document paint rulers transform filters text controls tools view app panels)
list(JOIN upper "|" upperAlternatives)

set(offences "")
foreach(dir IN LISTS lower)
  # The image code builds on the platform layer, never the other way round.
  set(above "${upperAlternatives}")
  if(dir STREQUAL "platform")
    set(above "image|${upperAlternatives}")
  endif()
  file(GLOB_RECURSE files "${SRC}/${dir}/*.h" "${SRC}/${dir}/*.hpp" "${SRC}/${dir}/*.cpp")
  # platform/qt belongs to the user-interface library, above everything.
  list(FILTER files EXCLUDE REGEX "/platform/qt/")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above})/")
    file(RELATIVE_PATH rel "${SRC}" "${f}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND offences "${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "platform/ and image/ must not include from the layers above them:\n  ${text}")
endif()
message(STATUS "includeDirection: platform/ and image/ include nothing from above")
