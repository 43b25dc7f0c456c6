# Build helpers shared by every folder of the project.

function(panehost_setup_toolchain)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(PANEHOST_SANITIZE STREQUAL "asan")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(PANEHOST_SANITIZE STREQUAL "tsan")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT PANEHOST_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PANEHOST_SANITIZE must be asan, tsan or empty")
  endif()
  if(PANEHOST_SANITIZE)
    # Every program carries the sanitizers' defaults for the system libraries' own reports, whoever starts it.
    add_library(panehost_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizer/SanitizerDefaults.cpp)
    link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:panehost_sanitizer_defaults>)
  endif()
  # Programs and shared libraries land together, the way an installed platform keeps them.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin PARENT_SCOPE)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin PARENT_SCOPE)
endfunction()

# panehost_library(<name> [SHARED] [SOURCES ...] [DEPS ...])
# A static library (or a shared one) made of the folder's .cpp files unless
# SOURCES names them. Includes are rooted at src/ and include/.
function(panehost_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# panehost_program(<name> [SOURCES ...] [DEPS ...])
function(panehost_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# panehost_test(<name> [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest binary; every TEST becomes its own CTest case so they run in
# parallel and a hang fails only its own case. Cases are named
# "<binary>.<Suite>.<Test>", so a filter such as "os_kernel" selects a binary.
include(GoogleTest)
function(panehost_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  if(PANEHOST_SANITIZE)
    # Instrumented code runs several times slower, and the memory-heavy cases far more so when the machine
    # is busy: the time-out still catches a hang, not a slow machine.
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} panehost_testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}"
               ENVIRONMENT "PANEHOST_BIN=${PROJECT_BINARY_DIR}/bin;PANEHOST_SOURCE=${PROJECT_SOURCE_DIR}")
endfunction()
