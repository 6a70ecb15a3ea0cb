# Many keywords at once: the bulk lines, imported files and their addition to a
# site file, against the fake form.
qinghe_add_test(store_bulk_tests SOURCES bulk_keywords_test.cpp keyword_import_test.cpp
  LIBS qinghe_store)
