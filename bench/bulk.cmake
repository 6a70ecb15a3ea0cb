# Many keywords at once in the real window: 10 000 keywords added to a site of
# 100 000 in one go, and 100 000 rows copied and exported.
if(QINGHE_BUILD_APP)
  qinghe_add_bench(bulk SOURCES bulk_bench.cpp LIBS qinghe_app)
endif()
