# The Windows programs: small, statically linked, importing only system DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_options(-Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections
                    -fdata-sections)
add_link_options(-static -s -Wl,--gc-sections)

add_library(orv_services STATIC ${SERVICES_SOURCES})
add_library(orv_shared STATIC ${SHARED_SOURCES})
target_link_libraries(orv_shared PUBLIC orv_services)
add_library(orv_launcher STATIC ${LAUNCHER_SOURCES})
target_link_libraries(orv_launcher PUBLIC orv_shared)
add_library(orv_hushbox STATIC ${HUSHBOX_SOURCES})
target_link_libraries(orv_hushbox PUBLIC orv_shared)
add_library(orv_introkit STATIC ${INTROKIT_SOURCES})
target_link_libraries(orv_introkit PUBLIC orv_shared)

add_executable(launcher src/launcher/main.cpp)
target_link_libraries(launcher PRIVATE orv_launcher winmm)
add_executable(hushbox src/hushbox/main.cpp)
target_link_libraries(hushbox PRIVATE orv_hushbox winmm)
if(EXISTS ${CMAKE_SOURCE_DIR}/src/introkit/introkit.cpp)
  add_executable(introkit src/introkit/introkit.cpp)
  target_link_libraries(introkit PRIVATE orv_introkit)
endif()

# End-to-end tests under Wine.
enable_testing()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()

# Benchmarks of the real programs' services under Wine (run by bench/*.sh).
file(GLOB WINDOWS_BENCH_SOURCES CONFIGURE_DEPENDS bench/windows/*.cpp)
foreach(source ${WINDOWS_BENCH_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE orv_shared)
  set_target_properties(bench_${name} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY
                                                                  ${CMAKE_BINARY_DIR}/bench)
endforeach()
