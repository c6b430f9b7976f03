# SPDX-License-Identifier: BSD-2-Clause
# Test support, shared by the tests and the fuzz targets: the checking host,
# page makers and the decoder oracles (jbig2dec in process).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)

set(KALO_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(kalo_test_support STATIC
  ${KALO_TEST_DIR}/test_host.cpp ${KALO_TEST_DIR}/pages.cpp ${KALO_TEST_DIR}/decoders.cpp
  ${KALO_TEST_DIR}/encode_page.cpp ${KALO_TEST_DIR}/scripted_matcher.cpp ${KALO_TEST_DIR}/segments.cpp
  ${KALO_TEST_DIR}/confusables.cpp ${KALO_TEST_DIR}/generic_region.cpp
  ${KALO_TEST_DIR}/refinement_page.cpp)
target_link_libraries(kalo_test_support PUBLIC kalojbig2_host_static PkgConfig::JBIG2DEC)
target_compile_definitions(kalo_test_support PUBLIC
  KALO_SAMPLE_PAGE_PS="${PROJECT_SOURCE_DIR}/examples/sample_page.ps"
  KALO_TEST_FIXTURES="${KALO_TEST_DIR}/fixtures"
  KALO_BENCH_PAGES="${PROJECT_SOURCE_DIR}/bench/pages"
  KALO_TEST_SOURCES="${KALO_TEST_DIR}"
  KALO_PDFJS_DIR="${PROJECT_SOURCE_DIR}/build/pdfjs")
target_include_directories(kalo_test_support PUBLIC ${KALO_TEST_DIR} ${PROJECT_SOURCE_DIR}/src)
