# The rank history over a year of daily checks: recording a verdict, the
# history window, its chart and the CSV export.
if(QINGHE_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
  qinghe_add_bench(history SOURCES history_bench.cpp LIBS qinghe_app Qt6::Charts Qt6::Test)
endif()
