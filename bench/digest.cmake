# The digest of a run of 1 000 keywords and its three texts.
qinghe_add_bench(digest SOURCES digest_bench.cpp LIBS qinghe_tracking)
