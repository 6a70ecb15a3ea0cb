qinghe_add_test(engines_tests SOURCES engines_test.cpp LIBS qinghe_query)
