# Shared CMake helpers: one library per folder from its sources, one GoogleTest program per folder
# from its *_test.cpp files, registered with CTest under the folder's name.

# vl_folder_sources(<out-var>): the folder's sources without its tests.
function(vl_folder_sources out)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_testmain.cpp)
  if(_tests)
    list(REMOVE_ITEM _all ${_tests})
  endif()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# vl_add_folder_tests(NAME <name> LIBS <libs...> [MAIN <file>])
# Builds <name>_tests from the folder's *_test.cpp. Without MAIN it links GoogleTest's own main.
function(vl_add_folder_tests)
  cmake_parse_arguments(T "" "NAME;MAIN" "LIBS" ${ARGN})
  if(NOT VL_BUILD_TESTS)
    return()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${T_NAME}_tests ${_tests} ${T_MAIN})
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_MAIN)
    target_link_libraries(${T_NAME}_tests PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME}_tests PRIVATE
    VL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VL_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME}_tests)
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VISTALOOM_RESOURCES=${VL_RESOURCES_DIR};ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 900)
endfunction()

# vl_add_optional_subdirectories(dirs...): a folder joins the build with its first CMakeLists.txt.
function(vl_add_optional_subdirectories)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# vl_add_feature_folder(<name>): adds the folder's sources to vistaloom_features and builds its
# tests as <name>_tests against that library.
function(vl_add_feature_folder name)
  vl_folder_sources(_sources)
  if(_sources)
    target_sources(vistaloom_features PRIVATE ${_sources})
  endif()
  vl_add_folder_tests(NAME ${name} LIBS vistaloom_features Qt6::Gui MAIN ${CMAKE_SOURCE_DIR}/app/testing/feature_testmain.cpp)
endfunction()
