# The tool's readers: inputs read, their images found, decoded (TIFF
# through libtiff, the rest through Leptonica or our own netpbm reader)
# and binarised. A static library of their own, shared by the tool and the
# reader fuzz target. Leptonica and libtiff are not linked: they are
# loaded by their sonames on first use (lazy_library.h).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEPTONICA REQUIRED lept)
pkg_check_modules(LIBTIFF REQUIRED libtiff-4)

# The soname of library `name` found in `dirs`, into `out`.
function(kalo_soname_of out name dirs)
  find_library(kalo_${name}_file NAMES ${name} HINTS ${dirs} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${kalo_${name}_file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no soname found in ${kalo_${name}_file}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
kalo_soname_of(KALO_LEPTONICA_SONAME lept "${LEPTONICA_LIBRARY_DIRS}")
kalo_soname_of(KALO_LIBTIFF_SONAME tiff "${LIBTIFF_LIBRARY_DIRS}")

set(KALO_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(kalo_tool_readers STATIC
  ${KALO_TOOL_DIR}/messages.cpp
  ${KALO_TOOL_DIR}/image_format.cpp
  ${KALO_TOOL_DIR}/image_claims.cpp
  ${KALO_TOOL_DIR}/input_file.cpp
  ${KALO_TOOL_DIR}/pnm_images.cpp
  ${KALO_TOOL_DIR}/tiff_pages.cpp
  ${KALO_TOOL_DIR}/tiff_handle.cpp
  ${KALO_TOOL_DIR}/tiff_reader.cpp
  ${KALO_TOOL_DIR}/tiff_decode.cpp
  ${KALO_TOOL_DIR}/image_source.cpp
  ${KALO_TOOL_DIR}/binarize.cpp
  ${KALO_TOOL_DIR}/pix_memory.cpp
  ${KALO_TOOL_DIR}/lazy_library.cpp
  ${KALO_TOOL_DIR}/leptonica_calls.cpp
  ${KALO_TOOL_DIR}/tiff_calls.cpp)
target_include_directories(kalo_tool_readers PUBLIC ${KALO_TOOL_DIR})
target_include_directories(kalo_tool_readers SYSTEM PUBLIC ${LEPTONICA_INCLUDE_DIRS} ${LIBTIFF_INCLUDE_DIRS})
target_compile_options(kalo_tool_readers PUBLIC ${LEPTONICA_CFLAGS_OTHER} ${LIBTIFF_CFLAGS_OTHER})
target_compile_definitions(kalo_tool_readers PRIVATE KALO_LEPTONICA_SONAME="${KALO_LEPTONICA_SONAME}"
  KALO_LIBTIFF_SONAME="${KALO_LIBTIFF_SONAME}")
target_link_libraries(kalo_tool_readers PUBLIC ${CMAKE_DL_LIBS})
target_compile_options(kalo_tool_readers PRIVATE ${KALO_WARNINGS})
