# The version-2 history: the upgrade of a release's version-1 file, the
# organic results kept with each verdict and the competitors read from them.
find_package(SQLite3 REQUIRED)

qinghe_add_test(history_v2_tests
  SOURCES history_upgrade_test.cpp competitors_test.cpp
  LIBS qinghe_history SQLite::SQLite3
  ENV TZ=Asia/Shanghai)
