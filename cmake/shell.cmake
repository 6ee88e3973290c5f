# The desktop shell (GTK 3 + WebKitGTK 4.1) and the executable `hullscope`, plus its window
# test, which runs under xvfb-run.
if(NOT HULLSCOPE_GUI)
  return()
endif()

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

embed_text(${GENERATED_DIR}/webkit_transport_script.cpp hullscope::platform::webkit_transport_script
           ${NATIVE}/platform/bridge/webkit_transport.js)

file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS ${NATIVE}/platform/gtk/*.cpp)
add_library(hullscope_shell STATIC ${SHELL_SOURCES} ${GENERATED_DIR}/webkit_transport_script.cpp)
target_include_directories(hullscope_shell PUBLIC ${NATIVE})
target_link_libraries(hullscope_shell PUBLIC hullscope_platform PRIVATE PkgConfig::WEBKIT)

add_executable(hullscope ${NATIVE}/main.cpp)
target_link_libraries(hullscope PRIVATE hullscope_shell hullscope_commands)

if(HULLSCOPE_TESTS)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst gdk-pixbuf-2.0)
  # Preloaded into the program by the window test, which reads what it counts.
  add_library(window_vm_watch MODULE ${CMAKE_SOURCE_DIR}/tests/window/vm_watch.cpp)
  target_link_libraries(window_vm_watch PRIVATE ${CMAKE_DL_LIBS})
  add_executable(window_check ${CMAKE_SOURCE_DIR}/tests/window/window_check.cpp)
  add_dependencies(window_check window_vm_watch)
  target_link_libraries(window_check PRIVATE PkgConfig::X11 nlohmann_json::nlohmann_json
                        hullscope_commands)
  target_compile_definitions(window_check PRIVATE
                             HULLSCOPE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             HULLSCOPE_SAMPLE_GAME="${CMAKE_SOURCE_DIR}/examples/sample-game"
                             HULLSCOPE_WINDOW_PROBE="${CMAKE_SOURCE_DIR}/tests/window/probe.js"
                             HULLSCOPE_VM_WATCH="$<TARGET_FILE:window_vm_watch>")
  enable_testing()
  add_test(NAME hullscope_window
           COMMAND xvfb-run -a -s "-screen 0 1600x900x24" $<TARGET_FILE:window_check>
                   $<TARGET_FILE:hullscope>)
  set_tests_properties(hullscope_window PROPERTIES TIMEOUT 1800 ENVIRONMENT "NO_AT_BRIDGE=1")
endif()
