# The client report: its data worked out from runs and from a seeded history
# file, and the PDF read back with poppler's tools (pdftotext, pdffonts).
if(TARGET qinghe_report)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  qinghe_add_test(report_tests
    SOURCES report_data_test.cpp report_pdf_test.cpp
    LIBS qinghe_report Qt6::Gui
    ENV QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai)
endif()
