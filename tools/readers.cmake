# The tool's readers: inputs read, their images found, decoded (TIFF
# through libtiff, the rest through Leptonica or our own netpbm reader)
# and binarised. A static library of their own, shared by the tool and the
# reader fuzz target.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)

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
  ${KALO_TOOL_DIR}/pix_memory.cpp)
target_include_directories(kalo_tool_readers PUBLIC ${KALO_TOOL_DIR})
target_link_libraries(kalo_tool_readers PUBLIC PkgConfig::LEPTONICA PkgConfig::LIBTIFF)
target_compile_options(kalo_tool_readers PRIVATE ${KALO_WARNINGS})
