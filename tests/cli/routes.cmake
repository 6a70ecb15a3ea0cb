# The program's runs end to end over several routes (stand-in proxies that
# challenge as the engine does, faults of the engine's answers) and its
# notifications: the real binary as a child process against loopback servers.
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(QINGHE_BUILD_APP)
  qinghe_add_test(cli_route_tests SOURCES routes_test.cpp notify_e2e_test.cpp
    LIBS Threads::Threads PkgConfig::CPP_HTTPLIB)
  target_compile_definitions(cli_route_tests PRIVATE QINGHE_PROGRAM="$<TARGET_FILE:qinghe-rank>")
  add_dependencies(cli_route_tests qinghe-rank)
endif()
