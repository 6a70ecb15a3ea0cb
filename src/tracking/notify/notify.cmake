# The digest of what changed after a run, the notification targets of 通知.txt,
# the robots' messages and the sender.
target_sources(qinghe_tracking PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/targets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/robots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sender.cpp)
