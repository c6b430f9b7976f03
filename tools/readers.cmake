# The tool's readers: inputs read, their images found, decoded (TIFF
# through libtiff, the rest through Leptonica or our own netpbm reader)
# and binarised; a PDF's bilevel images decoded (qpdf, libtiff, jbig2dec). A static library of their own, shared by the tool and the
# reader fuzz target.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBQPDF REQUIRED IMPORTED_TARGET libqpdf)
# jbig2dec ships no pkg-config file.
find_path(JBIG2DEC_INCLUDE_DIR jbig2.h REQUIRED)
find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)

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
  ${KALO_TOOL_DIR}/ccitt_decode.cpp
  ${KALO_TOOL_DIR}/jbig2_decode.cpp
  ${KALO_TOOL_DIR}/pdf_image.cpp)
target_include_directories(kalo_tool_readers PUBLIC ${KALO_TOOL_DIR})
target_include_directories(kalo_tool_readers PRIVATE ${JBIG2DEC_INCLUDE_DIR})
# qpdf's headers without its old PointerHolder, and as C++17: qpdf 11's
# do not build as C++20 under clang 14 (a vector of JSON inside JSON).
set_source_files_properties(${KALO_TOOL_DIR}/pdf_image.cpp PROPERTIES COMPILE_OPTIONS -std=c++17)
target_compile_definitions(kalo_tool_readers PUBLIC POINTERHOLDER_TRANSITION=4)
target_link_libraries(kalo_tool_readers PUBLIC PkgConfig::LEPTONICA PkgConfig::LIBTIFF PkgConfig::LIBQPDF
  ${JBIG2DEC_LIBRARY})
target_compile_options(kalo_tool_readers PRIVATE ${KALO_WARNINGS})
