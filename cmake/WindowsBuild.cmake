# score2cs.exe cross-compiled with mingw-w64 (Debian: g++-mingw-w64-x86-64)
# inside a native build, in a build tree of its own. Extra arguments are more
# cache settings for that build.
function(score2cs_add_windows_build name binary_dir)
  include(ExternalProject)
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DSCORE2CS_WERROR=${SCORE2CS_WERROR} ${ARGN}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
