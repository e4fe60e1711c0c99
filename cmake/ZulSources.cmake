# Each source directory adds its own files: a directory's CMakeLists.txt calls
# zul_add_sources(<target>) and every .cpp beside it joins that library, so a new
# file needs no edit of the build.
function(zul_add_sources target)
  file(GLOB _zul_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_zul_sources)
    target_sources(${target} PRIVATE ${_zul_sources})
  endif()
endfunction()
