# The rank history store on temporary files, its faults and a crash test.
find_package(SQLite3 REQUIRED)

qinghe_add_test(history_tests
  SOURCES history_store_test.cpp history_faults_test.cpp
  LIBS qinghe_history SQLite::SQLite3
  ENV TZ=Asia/Shanghai)

# The crash test kills this helper again and again while it records verdicts.
add_executable(history_crash_child ${QINGHE_TEST_DIR}/history_crash_child.cpp)
target_include_directories(history_crash_child PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(history_crash_child PRIVATE qinghe_history)

qinghe_add_test(history_crash_tests SOURCES history_crash_test.cpp
  LIBS qinghe_history SQLite::SQLite3)
add_dependencies(history_crash_tests history_crash_child)
target_compile_definitions(history_crash_tests PRIVATE
  QINGHE_HISTORY_CRASH_CHILD="$<TARGET_FILE:history_crash_child>")
