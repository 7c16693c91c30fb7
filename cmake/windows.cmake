# The Windows programs: small, statically linked, importing only system DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_options(-Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections
                    -fdata-sections)
add_link_options(-static -s -Wl,--gc-sections)

add_library(orv_services STATIC ${SERVICES_SOURCES})
add_library(orv_shared STATIC ${SHARED_SOURCES})
# The MCI commands of the shared library need the multimedia library after it.
target_link_libraries(orv_shared PUBLIC orv_services winmm)
add_library(orv_launcher STATIC ${LAUNCHER_SOURCES})
target_link_libraries(orv_launcher PUBLIC orv_shared)
add_library(orv_hushbox STATIC ${HUSHBOX_SOURCES})
target_link_libraries(orv_hushbox PUBLIC orv_shared)
add_library(orv_mplayer STATIC ${MPLAYER_SOURCES})
target_link_libraries(orv_mplayer PUBLIC orv_shared)

add_executable(launcher src/launcher/main.cpp)
target_link_libraries(launcher PRIVATE orv_launcher winmm)
add_executable(hushbox src/hushbox/main.cpp)
target_link_libraries(hushbox PRIVATE orv_hushbox winmm)
# A window program: started by itself it opens no console, and it has a message loop anyway.
add_executable(mplayer WIN32 src/mplayer/main.cpp)
target_link_libraries(mplayer PRIVATE orv_mplayer winmm)
if(EXISTS ${CMAKE_SOURCE_DIR}/src/introkit/introkit.cpp)
  add_executable(introkit src/introkit/introkit.cpp)
  target_link_libraries(introkit PRIVATE orv_shared)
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
