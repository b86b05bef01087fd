# Score2Cs.Build, the NuGet package for C# projects: nuget/'s MSBuild task
# and files, and score2cs for linux-x64 and linux-arm64 (both linked
# statically, so that every distribution runs them, musl's included) and
# win-x64, packed by `dotnet pack` into SCORE2CS_NUGET_DIR, with the sources
# that it builds score2cs from elsewhere (ProgramSources.cmake). The task's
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
elseif(NOT SCORE2CS_PACKAGE_WINDOWS OR NOT SCORE2CS_STATIC OR NOT TARGET score2cs_linux_arm64)
  message(STATUS "Score2Cs.Build is not packed: it needs SCORE2CS_PACKAGE_WINDOWS for "
                 "score2cs.exe, SCORE2CS_STATIC and SCORE2CS_PACKAGE_ARM64 for the Linux programs")
  return()
endif()

# The static programs of the .deb and .tar.gz packages (see Packaging.cmake),
# as the linker wrote them: stripped, with the package preset's -s.
set(linux_x64_program $<TARGET_FILE:score2cs>)
set(linux_arm64_program ${SCORE2CS_AARCH64_TREE}/score2cs)

set(nupkg ${SCORE2CS_NUGET_DIR}/Score2Cs.Build.${PROJECT_VERSION}.nupkg)
add_custom_target(nuget_package ALL
  COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
          DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
          MSBUILDDISABLENODEREUSE=1
          ${SCORE2CS_DOTNET} pack ${PROJECT_SOURCE_DIR}/nuget/Score2Cs.Build.csproj --nologo
          --disable-build-servers --artifacts-path ${PROJECT_BINARY_DIR}/nuget-pack
          --output ${SCORE2CS_NUGET_DIR} -p:Score2CsVersion=${PROJECT_VERSION}
          -p:Score2CsLinuxX64=${linux_x64_program}
          -p:Score2CsLinuxArm64=${linux_arm64_program}
          -p:Score2CsWinX64=${PROJECT_BINARY_DIR}/windows/score2cs.exe
          -p:Score2CsSources=${SCORE2CS_PROGRAM_SOURCES_PROPS}
  BYPRODUCTS ${nupkg}
  DEPENDS score2cs score2cs_linux_arm64 score2cs_windows_package
          ${SCORE2CS_PROGRAM_SOURCES_PROPS} ${SCORE2CS_PROGRAM_SOURCE_FILES}
  COMMENT "Packing ${nupkg}"
  VERBATIM)

# The .NET tool score2cs: a package for each platform with its program (the
# same ones as above), and the package score2cs that points to them. Packed
# offline: the packages hold no library, and nuget/tool/nuget.config clears
# every feed.
set(tool_project ${PROJECT_SOURCE_DIR}/nuget/tool/score2cs.csproj)
set(tool_packages ${SCORE2CS_NUGET_DIR}/score2cs.${PROJECT_VERSION}.nupkg)
set(tool_commands)
foreach(platform linux-x64 linux-arm64 win-x64 pointer)
  if(platform STREQUAL "linux-x64")
    set(program ${linux_x64_program})
  elseif(platform STREQUAL "linux-arm64")
    set(program ${linux_arm64_program})
  elseif(platform STREQUAL "win-x64")
    set(program ${PROJECT_BINARY_DIR}/windows/score2cs.exe)
  endif()
  if(platform STREQUAL "pointer")
    set(platform_options)
  else()
    set(platform_options -p:Score2CsToolRid=${platform} -p:Score2CsProgram=${program})
    list(APPEND tool_packages ${SCORE2CS_NUGET_DIR}/score2cs.${platform}.${PROJECT_VERSION}.nupkg)
  endif()
  list(APPEND tool_commands
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
            MSBUILDDISABLENODEREUSE=1
            ${SCORE2CS_DOTNET} pack ${tool_project} --nologo --disable-build-servers
            --artifacts-path ${PROJECT_BINARY_DIR}/tool-pack/${platform}
            --output ${SCORE2CS_NUGET_DIR} -p:Score2CsVersion=${PROJECT_VERSION}
            ${platform_options})
endforeach()
add_custom_target(dotnet_tool_packages ALL
  ${tool_commands}
  BYPRODUCTS ${tool_packages}
  DEPENDS score2cs score2cs_linux_arm64 score2cs_windows_package
  COMMENT "Packing the .NET tool score2cs into ${SCORE2CS_NUGET_DIR}"
  VERBATIM)
