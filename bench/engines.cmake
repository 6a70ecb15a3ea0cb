qinghe_add_bench(engines SOURCES engines_bench.cpp LIBS qinghe_query qinghe_text)
