# A year of kept organic results: file size per result, recording a keyword's
# results, and the competitors view with its visibility series.
qinghe_add_bench(competitors SOURCES competitors_bench.cpp LIBS qinghe_history)
