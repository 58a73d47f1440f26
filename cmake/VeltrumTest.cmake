# veltrum_add_test(NAME <target> SOURCES ... LIBS ... [DEPENDS ...] [QT])
# Adds a GoogleTest executable (QT: linked with Qt Widgets and QTest, and with
# the leak checker's suppressions for Qt's font caches), registers its tests
# with CTest and records it in the target `veltrum_tests`, which builds every
# test (and what the tests load at run time) and nothing else.
#
# A folder that sets VELTRUM_TEST_LABEL (e.g. "threaded") before these calls
# gives its tests that CTest label, and records the executables in the target
# `veltrum_<label>_tests` as well, so that a build can make and run just them
# (the ThreadSanitizer build of tools/run-tests.sh does).
#
# veltrum_add_tests(PREFIX <prefix> TESTS <Name>... [SOURCES ...] LIBS ... [DEPENDS ...] [QT])
# One such executable per <Name>Test.cpp of the current folder, named
# <prefix>_<name in snake case> (DlgManage -> <prefix>_dlg_manage), each with
# the same extra sources, libraries and dependencies.
set_property(GLOBAL PROPERTY VELTRUM_TEST_TARGETS "")

function(veltrum_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Tests see the whole tree.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main
                        GTest::gmock Threads::Threads)
  if(T_QT)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LsanSuppressions.cpp)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  # One variable per property: a list in ENVIRONMENT loses all but the first
  # on its way through test discovery.
  set(props ENVIRONMENT "VELTRUM_BUILD_DIR=${CMAKE_BINARY_DIR}"
            ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  if(VELTRUM_TEST_LABEL)
    list(APPEND props LABELS ${VELTRUM_TEST_LABEL})
    set_property(GLOBAL APPEND PROPERTY VELTRUM_TEST_TARGETS_${VELTRUM_TEST_LABEL} ${T_NAME} ${T_DEPENDS})
    set_property(GLOBAL APPEND PROPERTY VELTRUM_TEST_LABELS ${VELTRUM_TEST_LABEL})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY VELTRUM_TEST_TARGETS ${T_NAME} ${T_DEPENDS})
endfunction()

function(veltrum_add_tests)
  cmake_parse_arguments(T "QT" "PREFIX" "TESTS;SOURCES;LIBS;DEPENDS" ${ARGN})
  set(qt "")
  if(T_QT)
    set(qt QT)
  endif()
  foreach(name IN LISTS T_TESTS)
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" snake "${name}")
    string(TOLOWER "${snake}" snake)
    veltrum_add_test(NAME ${T_PREFIX}_${snake} SOURCES ${name}Test.cpp ${T_SOURCES}
                     LIBS ${T_LIBS} DEPENDS ${T_DEPENDS} ${qt})
  endforeach()
endfunction()

function(veltrum_finish_tests)
  get_property(targets GLOBAL PROPERTY VELTRUM_TEST_TARGETS)
  list(REMOVE_DUPLICATES targets)
  add_custom_target(veltrum_tests)
  if(targets)
    add_dependencies(veltrum_tests ${targets})
  endif()
  get_property(labels GLOBAL PROPERTY VELTRUM_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(labelled GLOBAL PROPERTY VELTRUM_TEST_TARGETS_${label})
    list(REMOVE_DUPLICATES labelled)
    add_custom_target(veltrum_${label}_tests)
    add_dependencies(veltrum_${label}_tests ${labelled})
  endforeach()
endfunction()
