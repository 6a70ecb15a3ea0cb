# "检测" of the proxy dialog without widgets: one search through each route at
# once against loopback servers and proxies.
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(route_check_test SOURCES route_check_test.cpp
  LIBS qinghe_tracking Threads::Threads PkgConfig::CPP_HTTPLIB)
