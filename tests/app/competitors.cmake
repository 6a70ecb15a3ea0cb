# The competitors window over a seeded history on the offscreen platform, and
# the history window's 竞争对手… and 生成报告….
find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Test)
qinghe_add_test(app_competitors_tests SOURCES competitors_window_test.cpp
  LIBS qinghe_app Qt6::Charts Qt6::Test
  ENV QT_QPA_PLATFORM=offscreen)
