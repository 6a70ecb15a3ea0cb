# The rank job over 1, 4 and 8 routes with short pauses and an in-process
# transport: wall time against the pacing's ideal, CPU per request, peak RSS.
qinghe_add_bench(routes SOURCES routes_bench.cpp LIBS qinghe_query)
