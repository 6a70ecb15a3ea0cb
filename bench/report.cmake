# The client report of a year of daily checks of 1 000 keywords: its data from
# the history file and the PDF.
if(QINGHE_BUILD_APP)
  qinghe_add_bench(report SOURCES report_bench.cpp LIBS qinghe_report)
endif()
