# SPDX-License-Identifier: BSD-2-Clause
# The tool's readers: inputs read, their images found, decoded (TIFF
# through libtiff, the rest through Leptonica or our own netpbm reader)
# and binarised. A static library of their own, shared by the tool and the
# reader fuzz targets. Leptonica and libtiff are not linked: they are
# loaded by their sonames on first use (lazy_library.h).
#
# A PDF's bilevel images decoded (qpdf, libtiff, jbig2dec): a static
# library of its own, position-independent for the tool's PDF module
# (tools/CMakeLists.txt) and linked whole by the PDF fuzz target.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEPTONICA REQUIRED lept)
pkg_check_modules(LIBTIFF REQUIRED libtiff-4)
# qpdf, whose C++ interface cannot be looked up by name, and jbig2dec,
# which loads nothing else, are linked.
pkg_check_modules(LIBQPDF REQUIRED IMPORTED_TARGET libqpdf)
find_path(JBIG2DEC_INCLUDE_DIR jbig2.h REQUIRED)  # jbig2dec ships no pkg-config file
find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)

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

# Its own code from the readers is not linked in: the module takes the
# tool's, and the fuzz target links kalo_tool_readers beside it.
add_library(kalo_tool_pdf_images STATIC
  ${KALO_TOOL_DIR}/ccitt_decode.cpp
  ${KALO_TOOL_DIR}/jbig2_decode.cpp
  ${KALO_TOOL_DIR}/jbig2_claims.cpp
  ${KALO_TOOL_DIR}/pdf_image.cpp)
set_target_properties(kalo_tool_pdf_images PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(kalo_tool_pdf_images PUBLIC ${KALO_TOOL_DIR})
target_include_directories(kalo_tool_pdf_images SYSTEM PRIVATE ${LIBTIFF_INCLUDE_DIRS} ${JBIG2DEC_INCLUDE_DIR})
# qpdf's headers without its old PointerHolder, and as C++17: qpdf 11's
# do not build as C++20 under clang 14 (a vector of JSON inside JSON).
set_source_files_properties(${KALO_TOOL_DIR}/pdf_image.cpp PROPERTIES COMPILE_OPTIONS -std=c++17)
target_compile_definitions(kalo_tool_pdf_images PUBLIC POINTERHOLDER_TRANSITION=4)
target_link_libraries(kalo_tool_pdf_images PUBLIC PkgConfig::LIBQPDF ${JBIG2DEC_LIBRARY})
target_compile_options(kalo_tool_pdf_images PRIVATE ${KALO_WARNINGS})
