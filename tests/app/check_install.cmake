# Installs the build into PREFIX and checks that each installed file is where
# a Linux desktop looks for it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path IN ITEMS
    bin/nivora
    share/applications/org.nivora.Nivora.desktop
    share/metainfo/org.nivora.Nivora.metainfo.xml
    share/icons/hicolor/scalable/apps/org.nivora.Nivora.svg
    share/icons/hicolor/48x48/apps/org.nivora.Nivora.png
    share/man/man1/nivora.1.gz
    bin/nivora-plan
    share/man/man1/nivora-plan.1.gz
    share/nivora/quran/manifest.json
    share/doc/nivora/copyright)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
