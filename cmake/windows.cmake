# The Windows programs: small, statically linked, importing only system DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_options(-Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections
                    -fdata-sections)
# Reproducible: no build folder's name in the objects, no link time in the PE header.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_link_options(-static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)

# Each program carries a version resource, so that Explorer and inventory tools can tell what it is,
# and the manifest that makes its code page UTF-8, so that every file name reaches the A calls.
enable_language(RC)
function(orv_version_resource target description)
  set(ORV_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/utf8.manifest)
  set(ORV_NAME ${target})
  set(ORV_DESCRIPTION ${description})
  set(ORV_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
  set(ORV_VERSION_MINOR ${PROJECT_VERSION_MINOR})
  set(ORV_VERSION_PATCH ${PROJECT_VERSION_PATCH})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/version/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version/${target}.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/version/${target}.rc PROPERTIES OBJECT_DEPENDS ${ORV_MANIFEST})
endfunction()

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
# introkit's plan names the file as the companion would open it.
add_library(orv_introkit STATIC ${INTROKIT_SOURCES})
target_link_libraries(orv_introkit PUBLIC orv_mplayer)

add_executable(launcher src/launcher/main.cpp)
target_link_libraries(launcher PRIVATE orv_launcher winmm)
orv_version_resource(launcher "Plays a media file while its console shows a paced intro")
add_executable(hushbox src/hushbox/main.cpp)
target_link_libraries(hushbox PRIVATE orv_hushbox winmm)
orv_version_resource(hushbox "Plays a media file through MCI while its console shows a paced intro")
# A window program: started by itself it opens no console, and it has a message loop anyway.
add_executable(mplayer WIN32 src/mplayer/main.cpp)
target_link_libraries(mplayer PRIVATE orv_mplayer winmm)
orv_version_resource(mplayer "Plays a media file through MCI and ends by itself when it has played")
if(EXISTS ${CMAKE_SOURCE_DIR}/src/introkit/introkit.cpp)
  add_executable(introkit src/introkit/introkit.cpp)
  target_link_libraries(introkit PRIVATE orv_introkit)
  orv_version_resource(introkit "Writes scrambled settings lines, calibrates the intro's pauses and checks scripts and settings")
endif()

# End-to-end tests under Wine.
enable_testing()
# The tests' own terminal looks the pseudo console's calls up when it runs; their declarations
# need Windows 10 1809's.
set(PSEUDO_CONSOLE_HEADERS _WIN32_WINNT=0x0A00 NTDDI_VERSION=0x0A000006)
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/native/CMakeLists.txt)
  add_subdirectory(tests/native)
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

# The release (make dist): two builds in two folders give the same bytes. It builds the programs
# twice itself, so it runs alone.
add_test(NAME release.two_builds_in_two_folders_give_the_same_bytes COMMAND ${CMAKE_SOURCE_DIR}/tests/release/reproducible)
set_tests_properties(release.two_builds_in_two_folders_give_the_same_bytes PROPERTIES LABELS release TIMEOUT 900 RUN_SERIAL TRUE)
