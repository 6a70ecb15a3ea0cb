# The competitors and serp commands through the library, over a seeded history.
qinghe_add_test(cli_competitors_tests SOURCES competitors_test.cpp LIBS qinghe_cli)
