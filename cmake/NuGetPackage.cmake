# Score2Cs.Build, the NuGet package for C# projects: nuget/'s MSBuild task
# and files, and score2cs for linux-x64 and linux-arm64 (both linked
# statically, so that every distribution runs them, musl's included) and
# win-x64, packed by `dotnet pack` into SCORE2CS_NUGET_DIR. The task's
# compile-time references, pinned in nuget/packages.lock.json, are restored
# from the NuGet feed that the machine is set up with. Skipped, saying why,
# where a tool it needs is missing.
set(SCORE2CS_NUGET_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the .nupkg goes")

find_program(SCORE2CS_DOTNET dotnet)
find_program(SCORE2CS_AARCH64_CXX aarch64-linux-gnu-g++)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  message(STATUS "Score2Cs.Build is not packed: it is made on x86-64 Linux")
  return()
elseif(NOT SCORE2CS_DOTNET)
  message(STATUS "Score2Cs.Build is not packed: no dotnet on the path (the .NET SDK)")
  return()
elseif(NOT SCORE2CS_AARCH64_CXX)
  message(STATUS "Score2Cs.Build is not packed: no aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu)")
  return()
elseif(NOT SCORE2CS_PACKAGE_WINDOWS)
  message(STATUS "Score2Cs.Build is not packed: it needs SCORE2CS_PACKAGE_WINDOWS for score2cs.exe")
  return()
endif()

set(nuget_tools ${PROJECT_BINARY_DIR}/nuget-tools)
add_executable(score2cs_linux_x64_static ${score2cs_sources})
target_link_libraries(score2cs_linux_x64_static PRIVATE score2cs_core)
score2cs_warnings(score2cs_linux_x64_static)
target_link_options(score2cs_linux_x64_static PRIVATE -static -s)
set_target_properties(score2cs_linux_x64_static PROPERTIES
  OUTPUT_NAME score2cs RUNTIME_OUTPUT_DIRECTORY ${nuget_tools}/linux-x64)
# Static already, by its toolchain file; stripped, as is the .exe.
score2cs_add_cross_build(score2cs_linux_arm64 aarch64-linux-gnu.cmake ${nuget_tools}/linux-arm64
                         -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s)

set(nupkg ${SCORE2CS_NUGET_DIR}/Score2Cs.Build.${PROJECT_VERSION}.nupkg)
add_custom_target(nuget_package ALL
  COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
          DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
          MSBUILDDISABLENODEREUSE=1
          ${SCORE2CS_DOTNET} pack ${PROJECT_SOURCE_DIR}/nuget/Score2Cs.Build.csproj --nologo
          --disable-build-servers --artifacts-path ${PROJECT_BINARY_DIR}/nuget-pack
          --output ${SCORE2CS_NUGET_DIR} -p:Score2CsVersion=${PROJECT_VERSION}
          -p:Score2CsLinuxX64=$<TARGET_FILE:score2cs_linux_x64_static>
          -p:Score2CsLinuxArm64=${nuget_tools}/linux-arm64/score2cs
          -p:Score2CsWinX64=${PROJECT_BINARY_DIR}/windows/score2cs.exe
  BYPRODUCTS ${nupkg}
  DEPENDS score2cs_linux_x64_static score2cs_linux_arm64 score2cs_windows_package
  COMMENT "Packing ${nupkg}"
  VERBATIM)
