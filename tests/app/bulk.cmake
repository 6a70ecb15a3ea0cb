# Many keywords at once through the real window on the offscreen platform: the
# bulk dialog, import, copy all and export, and the refusal of text that code
# page 936 cannot hold.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(Threads REQUIRED)
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

# cpp-httplib only for the generated result pages of search_server.h.
qinghe_add_test(app_bulk_tests SOURCES bulk_keywords_test.cpp
  LIBS qinghe_app Qt6::Test Threads::Threads PkgConfig::CPP_HTTPLIB
  ENV QT_QPA_PLATFORM=offscreen)
