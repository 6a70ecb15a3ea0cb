# CPU time per HttpClient request over loopback, one at a time and side by side.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_bench(http_client SOURCES http_client_bench.cpp
  LIBS qinghe_web Qt6::Core Threads::Threads PkgConfig::CPP_HTTPLIB)
target_include_directories(http_client_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
