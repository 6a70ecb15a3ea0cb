# 360, Sogou, Shenma and Bing: one folder each, and the markup reading they share.
target_sources(qinghe_query PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/result_markup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/so360/so360_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sogou/sogou_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shenma/shenma_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bing/bing_engine.cpp
)
