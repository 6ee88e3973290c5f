# The page files inside the executable: every file of src/ plus the chart library, compressed
# with Brotli at build time into a generated table that joins hullscope_platform. Also the
# host bridge script, and the page test host (a test executable, never installed).

set(ECHARTS_JS ${CMAKE_SOURCE_DIR}/node_modules/echarts/dist/echarts.min.js)
if(NOT EXISTS ${ECHARTS_JS})
  message(FATAL_ERROR "${ECHARTS_JS} is missing: run scripts/setup.sh (npm ci) first")
endif()

add_executable(embed_pages ${CMAKE_SOURCE_DIR}/native/tools/embed_pages.cpp)
target_link_libraries(embed_pages PRIVATE PkgConfig::BROTLI)

set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GENERATED_DIR})

file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
     ${CMAKE_SOURCE_DIR}/src/*)
list(SORT PAGE_FILES)
set(PAGE_ARGS "")
set(PAGE_DEPENDS ${ECHARTS_JS})
foreach(rel ${PAGE_FILES})
  list(APPEND PAGE_ARGS "/${rel}" "${CMAKE_SOURCE_DIR}/src/${rel}")
  list(APPEND PAGE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${rel}")
endforeach()
list(APPEND PAGE_ARGS "/vendor/echarts.min.js" "${ECHARTS_JS}")

add_custom_command(
  OUTPUT ${GENERATED_DIR}/page_table.cpp
  COMMAND embed_pages pages ${GENERATED_DIR}/page_table.cpp ${PAGE_ARGS}
  DEPENDS embed_pages ${PAGE_DEPENDS}
  COMMENT "Compressing the page files"
  VERBATIM)

# embed_text(<out.cpp> <ns::name> <file>): one file as a std::string_view constant.
function(embed_text out name file)
  add_custom_command(
    OUTPUT ${out}
    COMMAND embed_pages text ${out} ${name} ${file}
    DEPENDS embed_pages ${file}
    VERBATIM)
endfunction()

embed_text(${GENERATED_DIR}/bridge_core_script.cpp hullscope::platform::bridge_core_script
           ${NATIVE}/platform/bridge/bridge.js)

target_sources(hullscope_platform PRIVATE ${GENERATED_DIR}/page_table.cpp
               ${GENERATED_DIR}/bridge_core_script.cpp)

# The page benchmark drives the page through the host too, in the Release build.
option(HULLSCOPE_PAGE_HOST "Build the page test host without the test suites" OFF)
if(HULLSCOPE_TESTS OR HULLSCOPE_PAGE_HOST)
  find_package(Threads REQUIRED)
  # Debian builds cpp-httplib as a shared library; its pkg-config file carries the matching
  # feature definitions, which must agree with the library's.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  set(PAGE_HOST_DIR ${CMAKE_SOURCE_DIR}/tests/page/host)
  embed_text(${GENERATED_DIR}/http_transport_script.cpp hullscope::page_host::http_transport_script
             ${PAGE_HOST_DIR}/http_transport.js)
  add_executable(page_test_host ${PAGE_HOST_DIR}/page_test_host.cpp
                 ${GENERATED_DIR}/http_transport_script.cpp)
  target_link_libraries(page_test_host PRIVATE hullscope_commands PkgConfig::HTTPLIB Threads::Threads)
endif()
