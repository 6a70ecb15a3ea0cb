# The dialogs of the list's menu (proxies, engines, notifications, the digest)
# in the real window on the offscreen platform, against loopback servers.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(app_dialogs_tests SOURCES dialogs_test.cpp
  LIBS qinghe_app Qt6::Test Threads::Threads PkgConfig::CPP_HTTPLIB
  ENV QT_QPA_PLATFORM=offscreen)
