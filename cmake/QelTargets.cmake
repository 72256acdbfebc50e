# Helpers that keep each module's CMakeLists short.

# qel_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
# One GoogleTest binary; every case becomes its own CTest entry so ctest -j spreads them.
# Each case may take 240 s unless TIMEOUT says more.
function(qel_add_test name)
  if(NOT QEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 240)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testkit GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# qel_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [RUNS <n>])
# The target's regression corpus is the folder corpus/<name> beside its first source: seed
# inputs and every input that ever found a fault. CI runs each target over it for RUNS
# inputs with a fixed seed (scripts/run-tests); scripts/fuzz-explore fuzzes for minutes.
function(qel_add_fuzzer name)
  if(NOT QEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "RUNS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  list(GET F_SOURCES 0 first)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${first} DIRECTORY)
  if(NOT IS_DIRECTORY ${folder}/corpus/${name})
    message(FATAL_ERROR "${name} has no regression corpus: ${folder}/corpus/${name}")
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 100000)
  endif()
  set_property(GLOBAL APPEND PROPERTY QEL_FUZZERS "${name}\t$<TARGET_FILE:${name}>\t${folder}/corpus/${name}\t${F_RUNS}")
endfunction()

# qel_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(qel_add_benchmark name)
  if(NOT QEL_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} testkit benchmark::benchmark Threads::Threads)
endfunction()

# qel_spoken_sounds(<output list variable> <folder> "<name>=<words>"...): a custom command
# per sound that speaks the words with espeak-ng into <folder>/<name>.wav, written under a
# temporary name and renamed into place, so a half-written sound is never found.
function(qel_spoken_sounds out folder)
  find_program(ESPEAK_NG espeak-ng REQUIRED)
  file(MAKE_DIRECTORY ${folder})
  set(files "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 words)
    set(wav ${folder}/${name}.wav)
    add_custom_command(
      OUTPUT ${wav}
      COMMAND ${ESPEAK_NG} -w ${wav}.tmp "${words}"
      COMMAND ${CMAKE_COMMAND} -E rename ${wav}.tmp ${wav}
      COMMENT "Speaking ${name}.wav"
      VERBATIM)
    list(APPEND files ${wav})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
