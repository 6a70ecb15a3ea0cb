# The event-loop HTTP client with its cookie jar, proxy routes and error texts.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

qinghe_add_test(http_client_test SOURCES http_client_test.cpp
  LIBS qinghe_web Qt6::Core Threads::Threads PkgConfig::CPP_HTTPLIB)
qinghe_add_test(transfer_error_test SOURCES transfer_error_test.cpp LIBS qinghe_web)
qinghe_add_test(proxy_list_test SOURCES proxy_test.cpp LIBS qinghe_web)
qinghe_add_test(cookie_jar_test SOURCES cookie_jar_test.cpp LIBS qinghe_web)
