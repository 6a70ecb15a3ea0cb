# The windowless commands: the library's parts directly, and the real program as
# a child process with no display against a loopback search server.
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(cli_tests SOURCES cli_test.cpp check_test.cpp
  LIBS qinghe_cli Threads::Threads PkgConfig::CPP_HTTPLIB)
if(QINGHE_BUILD_APP)
  qinghe_add_test(cli_program_tests SOURCES program_test.cpp
    LIBS qinghe_history Threads::Threads PkgConfig::CPP_HTTPLIB)
  target_compile_definitions(cli_program_tests PRIVATE QINGHE_PROGRAM="$<TARGET_FILE:qinghe-rank>")
  add_dependencies(cli_program_tests qinghe-rank)
endif()
