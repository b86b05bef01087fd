# What `cmake --install` puts where, and the packages CPack makes of it: a
# .deb and a .tar.gz on Linux, a .zip with the .exe at its top on Windows.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS score2cs RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(TARGETS score2cs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian wants man pages and changelogs compressed with gzip -9n.
  set(man_page ${PROJECT_BINARY_DIR}/score2cs.1.gz)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/score2cs.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/score2cs.1 VERBATIM)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
  add_custom_target(compressed_docs ALL DEPENDS ${man_page} ${changelog})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(SCORE2CS_PACKAGE_WINDOWS)
  # The zip is made from this build tree's windows/ folder, and the NuGet
  # package takes its .exe.
  find_program(SCORE2CS_MINGW_CXX x86_64-w64-mingw32-g++ REQUIRED)
  # Stripped: the NuGet package takes it as it is.
  score2cs_add_windows_build(score2cs_windows_package ${PROJECT_BINARY_DIR}/windows
                             -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s)
endif()

set(CPACK_PACKAGE_NAME score2cs)
set(CPACK_PACKAGE_VENDOR "The score2cs authors")
set(CPACK_PACKAGE_CONTACT "The score2cs authors <score2cs@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME score2cs-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME score2cs-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The long description; the synopsis is the summary above.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "score2cs reads a plovik score on standard input, typed, pasted or
from a file, and prints one C# declaration, string score = \"...\";,
between two banners, ready to be copied into C# source. Each line of the
score becomes one string literal, comments and blank lines are dropped, and
double quotes are escaped.")
endif()
include(CPack)
