# The accounts, analytics, article and extras windows and their wiring, and the editor page the article
# window shows: index.html and the wangEditor build from npm (assets/wangeditor/node_modules, installed
# by scripts/setup.sh) are copied beside the program as wangeditor/.
target_sources(lumvarra_shell PRIVATE
  login_window.cpp phone_window.cpp article_window.cpp
  accounts_wiring.cpp analytics_wiring.cpp article_wiring.cpp extras_wiring.cpp)

set(LUMVARRA_EDITOR_DIR ${PROJECT_SOURCE_DIR}/assets/wangeditor)
set(LUMVARRA_EDITOR_SCRIPT ${LUMVARRA_EDITOR_DIR}/node_modules/wangeditor/dist/wangEditor.min.js)
if(NOT EXISTS ${LUMVARRA_EDITOR_SCRIPT})
  message(FATAL_ERROR "The editor page needs its npm package: run scripts/setup.sh (npm ci in assets/wangeditor)")
endif()
set(LUMVARRA_EDITOR_OUT ${CMAKE_BINARY_DIR}/bin/wangeditor)
add_custom_command(OUTPUT ${LUMVARRA_EDITOR_OUT}/index.html ${LUMVARRA_EDITOR_OUT}/wangEditor.min.js
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMVARRA_EDITOR_OUT}
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LUMVARRA_EDITOR_DIR}/index.html
                           ${LUMVARRA_EDITOR_SCRIPT} ${LUMVARRA_EDITOR_OUT}
                   DEPENDS ${LUMVARRA_EDITOR_DIR}/index.html ${LUMVARRA_EDITOR_SCRIPT} VERBATIM)
add_custom_target(lumvarra_editor_page ALL
                  DEPENDS ${LUMVARRA_EDITOR_OUT}/index.html ${LUMVARRA_EDITOR_OUT}/wangEditor.min.js)
add_dependencies(lumvarra lumvarra_editor_page)
