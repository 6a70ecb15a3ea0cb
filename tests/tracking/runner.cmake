# The runner over a fake form against a loopback search engine, and the history
# recorder it tells.
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(rank_runner_tests SOURCES rank_runner_test.cpp
  LIBS qinghe_tracking Threads::Threads PkgConfig::CPP_HTTPLIB)
qinghe_add_test(history_recorder_tests SOURCES history_recorder_test.cpp LIBS qinghe_tracking)
