# The layer the window and the command line share: the command line, the
# runner over a form and the history recorder.
qinghe_add_test(tracking_tests SOURCES command_line_test.cpp LIBS qinghe_tracking)
