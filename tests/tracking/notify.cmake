# Digests and notifications: what is worked out without a network, then sending to loopback stand-ins
# of the robots, a webhook and an SMTP server.
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
qinghe_add_test(notify_test
  SOURCES notify_digest_test.cpp notify_targets_test.cpp notify_robots_test.cpp
  LIBS qinghe_tracking)
qinghe_add_test(notify_send_test SOURCES notify_send_test.cpp
  LIBS qinghe_tracking Threads::Threads PkgConfig::CPP_HTTPLIB)
# Tables of cases name only the fields that matter; the rest keep their defaults.
target_compile_options(notify_test PRIVATE -Wno-missing-field-initializers)
