# What `cmake --install` puts where, and the packages CPack makes of it: a
# .deb and a .tar.gz on Linux, a .zip with the .exe at its top on Windows.
# With SCORE2CS_STATIC (the package preset) the .deb and the .tar.gz hold
# the same program, linked statically: it starts on any Linux, and faster,
# loading no library. A package build on x86-64 makes the 64-bit Arm .deb
# and .tar.gz too, with SCORE2CS_PACKAGE_ARM64, where g++-aarch64-linux-gnu
# is installed.
include(GNUInstallDirs)
option(SCORE2CS_PACKAGE_ARM64 "Cross-build score2cs for 64-bit Arm Linux too, and its packages" OFF)

if(WIN32)
  install(TARGETS score2cs RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  # The components: the program and the files that both packages take, and
  # what the .deb alone takes.
  set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME files)
  install(TARGETS score2cs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  if(SCORE2CS_STATIC)
    # lintian's statically-linked-binary, answered where lintian reads it.
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME score2cs
            COMPONENT debian EXCLUDE_FROM_ALL)
    set(debian_only debian)
  else()
    set(debian_only)
  endif()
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

# score2cs.html in every package: at the top of the zip, in share/score2cs/
# of the .tar.gz and the .deb. A Windows build installs the file it is given.
if(SCORE2CS_PACKAGE_PAGE AND NOT WIN32)
  set(SCORE2CS_EMSCRIPTEN_TOOLCHAIN
      /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake CACHE FILEPATH
      "emscripten's CMake toolchain file, for score2cs.html")
  if(EXISTS ${SCORE2CS_EMSCRIPTEN_TOOLCHAIN})
    score2cs_add_page_build(score2cs_page ${SCORE2CS_EMSCRIPTEN_TOOLCHAIN} ${PROJECT_BINARY_DIR}/page)
    set(SCORE2CS_PAGE_FILE ${PROJECT_BINARY_DIR}/page/score2cs.html)
  else()
    message(STATUS "The packages leave out score2cs.html: no emscripten "
                   "(${SCORE2CS_EMSCRIPTEN_TOOLCHAIN})")
  endif()
endif()
if(SCORE2CS_PAGE_FILE)
  if(WIN32)
    install(FILES ${SCORE2CS_PAGE_FILE} DESTINATION .)
  else()
    install(FILES ${SCORE2CS_PAGE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/score2cs)
  endif()
endif()

if(SCORE2CS_PACKAGE_ARM64 AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  find_program(SCORE2CS_AARCH64_CXX aarch64-linux-gnu-g++)
  if(SCORE2CS_AARCH64_CXX)
    # 64-bit Arm: a build tree of its own, linked as this one is, whose CPack
    # makes its .deb and .tar.gz beside this tree's packages.
    set(SCORE2CS_AARCH64_TREE ${PROJECT_BINARY_DIR}/linux-arm64)
    set(SCORE2CS_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the Arm packages go")
    score2cs_add_cross_build(score2cs_linux_arm64 aarch64-linux-gnu.cmake ${SCORE2CS_AARCH64_TREE}
                             -DSCORE2CS_STATIC=${SCORE2CS_STATIC}
                             -DSCORE2CS_PAGE_FILE=${SCORE2CS_PAGE_FILE}
                             "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
                             "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                             INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} --config
                             ${SCORE2CS_AARCH64_TREE}/CPackConfig.cmake -B ${SCORE2CS_PACKAGE_DIR})
    if(TARGET score2cs_page)
      add_dependencies(score2cs_linux_arm64 score2cs_page)
    endif()
  else()
    message(STATUS "No 64-bit Arm packages: no aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu)")
  endif()
endif()

if(SCORE2CS_PACKAGE_WINDOWS)
  # The zip is made from this build tree's windows/ folder, and the NuGet
  # package takes its .exe.
  find_program(SCORE2CS_MINGW_CXX x86_64-w64-mingw32-g++ REQUIRED)
  # Stripped: the NuGet package takes it as it is.
  score2cs_add_windows_build(score2cs_windows_package ${PROJECT_BINARY_DIR}/windows
                             -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
                             -DSCORE2CS_PAGE_FILE=${SCORE2CS_PAGE_FILE})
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
  if(SCORE2CS_STATIC)
    # The program needs no library: the package depends on nothing.
  elseif(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps knows no foreign libraries here: what the x86-64 build
    # of the same sources with the same compiler depends on.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  # One .deb and one .tar.gz, each of the program and the shared files, and
  # the .deb of lintian's overrides too.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackComponents.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "if(CPACK_GENERATOR STREQUAL \"TGZ\")\n"
       "  set(CPACK_COMPONENTS_ALL files program)\n"
       "  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)\n"
       "else()\n"
       "  set(CPACK_COMPONENTS_ALL files program ${debian_only})\n"
       "endif()\n")
  # The long description; the synopsis is the summary above.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "score2cs reads a plovik score on standard input, typed, pasted or
from a file, and prints one C# declaration, string score = \"...\";,
between two banners, ready to be copied into C# source. Each line of the
score becomes one string literal, comments and blank lines are dropped, and
double quotes are escaped.")
endif()
include(CPack)
