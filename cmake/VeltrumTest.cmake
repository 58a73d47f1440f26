# veltrum_add_test(NAME <target> SOURCES ... LIBS ... [DEPENDS ...] [QT])
# Adds a GoogleTest executable (QT: linked with Qt Widgets and QTest), registers its tests with CTest and records it
# in the target `veltrum_tests`, which builds every test (and what the tests
# load at run time) and nothing else.
set_property(GLOBAL PROPERTY VELTRUM_TEST_TARGETS "")

function(veltrum_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main
                        GTest::gmock Threads::Threads)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  # One variable per property: a list in ENVIRONMENT loses all but the first
  # on its way through test discovery.
  set(props ENVIRONMENT "VELTRUM_BUILD_DIR=${CMAKE_BINARY_DIR}"
            ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY VELTRUM_TEST_TARGETS ${T_NAME} ${T_DEPENDS})
endfunction()

function(veltrum_finish_tests)
  get_property(targets GLOBAL PROPERTY VELTRUM_TEST_TARGETS)
  list(REMOVE_DUPLICATES targets)
  add_custom_target(veltrum_tests)
  if(targets)
    add_dependencies(veltrum_tests ${targets})
  endif()
endfunction()
