# Unit tests: the product code linked against the simulated Win32 layer.
if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

file(GLOB SIM_SOURCES CONFIGURE_DEPENDS src/sim/*.cpp)
add_library(orv_sim STATIC ${SIM_SOURCES})
add_library(orv_product STATIC ${SERVICES_SOURCES} ${SHARED_SOURCES} ${LAUNCHER_SOURCES} ${HUSHBOX_SOURCES}
                                ${INTROKIT_SOURCES} ${MPLAYER_SOURCES})
target_link_libraries(orv_product PUBLIC orv_sim)

enable_testing()
if(ORV_FUZZ)
  # Coverage for the fuzzer and the sanitizers' checks reach into the product and the simulated layer.
  set(ORV_FUZZ_FLAGS -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(orv_sim PRIVATE ${ORV_FUZZ_FLAGS})
  target_compile_options(orv_product PRIVATE ${ORV_FUZZ_FLAGS})
  add_subdirectory(fuzz)
elseif(ORV_BENCH)
  add_subdirectory(bench)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS tests/*.cpp)
  add_executable(unit_tests ${UNIT_SOURCES})
  target_link_libraries(unit_tests PRIVATE orv_product GTest::gtest GTest::gtest_main)
  # Each test runs in a process of its own under a bound of its own, so a hang fails in seconds
  # with the test's name. The slowest test takes about 1.5 s under the sanitizers; the bound
  # leaves ten times that for a loaded machine.
  set(ORV_UNIT_TEST_SECONDS 15)
  gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${ORV_UNIT_TEST_SECONDS})
endif()
