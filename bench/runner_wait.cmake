# The rank runner over a fake form against a loopback search server whose pages
# come slowly: how long the event loop goes unserved while a run goes on.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_bench(runner_wait SOURCES runner_wait_bench.cpp
  LIBS qinghe_tracking Threads::Threads PkgConfig::CPP_HTTPLIB)
target_include_directories(runner_wait_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
