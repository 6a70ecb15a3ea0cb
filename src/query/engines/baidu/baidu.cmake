# Baidu desktop and Baidu mobile: the request URL, the reading of their result
# pages and the two engines over them.
target_sources(qinghe_query PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/search_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/result_page_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/baidu_engine.cpp
)
