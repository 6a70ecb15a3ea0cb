# The real window running a query against a loopback search server that takes
# three seconds over every page: how long the event loop goes unserved.
if(QINGHE_BUILD_APP)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  if(NOT TARGET PkgConfig::CPP_HTTPLIB)
    pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  qinghe_add_bench(query_wait SOURCES query_wait_bench.cpp
    LIBS qinghe_app Threads::Threads PkgConfig::CPP_HTTPLIB)
  target_include_directories(query_wait_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
