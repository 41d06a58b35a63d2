# `cmake --install build [--prefix P]`: the programs in P/bin, the files supplied with them in
# P/share/lumvarra (author categories, the editor page), the icon and the desktop entry where desktops
# look for them. An installed program keeps the user's files in $XDG_DATA_HOME/lumvarra.
include(GNUInstallDirs)

set(LUMVARRA_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/lumvarra)
install(TARGETS lumvarra-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lumvarra-sandbox)
  install(TARGETS lumvarra-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})  # --sandbox, the demo
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/data DESTINATION ${LUMVARRA_SHARE_DIR} FILES_MATCHING PATTERN "*.txt")

if(TARGET lumvarra)
  install(TARGETS lumvarra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/assets/wangeditor/index.html ${PROJECT_SOURCE_DIR}/assets/wangeditor/node_modules/wangeditor/dist/wangEditor.min.js
          DESTINATION ${LUMVARRA_SHARE_DIR}/wangeditor)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/lumvarra.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/lumvarra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
