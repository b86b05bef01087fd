# score2cs cross-compiled inside a native build, in a build tree of its own:
# for Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64), or for 64-bit
# Arm Linux (Debian: g++-aarch64-linux-gnu). `toolchain` names a file in
# cmake/. Extra arguments are more cache settings for that build, and
# INSTALL_COMMAND, what runs once it is built (nothing by default).
function(score2cs_add_cross_build name toolchain binary_dir)
  include(ExternalProject)
  cmake_parse_arguments(PARSE_ARGV 3 cross "" "" "INSTALL_COMMAND")
  if(NOT cross_INSTALL_COMMAND)
    set(cross_INSTALL_COMMAND ${CMAKE_COMMAND} -E true)
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DSCORE2CS_WERROR=${SCORE2CS_WERROR} ${cross_UNPARSED_ARGUMENTS}
    INSTALL_COMMAND ${cross_INSTALL_COMMAND}
    BUILD_ALWAYS ON)
endfunction()

function(score2cs_add_windows_build name binary_dir)
  score2cs_add_cross_build(${name} mingw-w64-x86_64.cmake ${binary_dir} ${ARGN})
endfunction()

# score2cs.html, the page in one file, built with Debian's emscripten (which
# finds its acorn through NODE_PATH) in a build tree of its own.
function(score2cs_add_page_build name toolchain binary_dir)
  include(ExternalProject)
  set(with_node ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH})
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_COMMAND ${with_node} ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=Release
               -DBUILD_TESTING=OFF -DSCORE2CS_WERROR=${SCORE2CS_WERROR}
    BUILD_COMMAND ${with_node} ${CMAKE_COMMAND} --build <BINARY_DIR> --target single_page
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
