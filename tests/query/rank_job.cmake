# The rank job's scheduling over routes, with a scripted engine and transport.
qinghe_add_test(rank_job_tests SOURCES rank_job_test.cpp LIBS qinghe_query)
