# The rank history in the window: the history window over a seeded file, and
# two days of queries through the real window against a loopback search server.
find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(app_history_tests
  SOURCES history_window_test.cpp history_e2e_test.cpp
  LIBS qinghe_app Qt6::Charts Qt6::Test Threads::Threads PkgConfig::CPP_HTTPLIB
  ENV QT_QPA_PLATFORM=offscreen)
