# score2cs cross-compiled inside a native build, in a build tree of its own:
# for Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64), or for 64-bit
# Arm Linux (Debian: g++-aarch64-linux-gnu). Extra arguments are more cache
# settings for that build.
function(score2cs_add_cross_build name toolchain binary_dir)
  include(ExternalProject)
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DSCORE2CS_WERROR=${SCORE2CS_WERROR} ${ARGN}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()

function(score2cs_add_windows_build name binary_dir)
  score2cs_add_cross_build(${name} mingw-w64-x86_64.cmake ${binary_dir} ${ARGN})
endfunction()
