# The program's sources as a C++17 compiler alone builds them, for Score2Cs.Build
# to carry and to build score2cs from where it carries no program. Made from the
# targets' own lists, so that a file added to the build is added here too:
#   program-sources/posix.rsp, windows.rsp  the compiler's arguments (options,
#       include folders, sources, libraries), relative to the sources' folder;
#       in that folder, `c++ @posix.rsp -o score2cs` builds the program
#   program-sources/Score2CsSources.props  the files that the package carries
#       (the sources, the headers and the two response files), as items of
#       `dotnet pack`
# No file needs flags of its own (see cpu_features.hpp), so these build the
# same program as the targets above.
set(program_sources_dir ${PROJECT_BINARY_DIR}/program-sources)
set(program_folders text grammar kernels csharp io programs)

set(common_sources)
foreach(target score2cs_text score2cs_grammar score2cs_kernels score2cs_csharp score2cs_program_texts
               score2cs_io score2cs_programs score2cs)
  get_target_property(target_sources ${target} SOURCES)
  list(APPEND common_sources ${target_sources})
endforeach()
list(REMOVE_ITEM common_sources ${score2cs_posix_sources} ${score2cs_windows_sources})
set(header_globs ${program_folders})
list(TRANSFORM header_globs REPLACE "^(.+)$" "${PROJECT_SOURCE_DIR}/src/\\1/*.hpp")
file(GLOB program_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${header_globs})

# One argument a line; the paths, relative to src/, hold no space.
function(score2cs_write_response_file name)
  set(lines -std=c++17 -O2 ${ARGN})
  list(TRANSFORM lines REPLACE "^src/" "")
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${program_sources_dir}/${name} CONTENT "${text}\n" @ONLY NEWLINE_STYLE LF)
endfunction()
set(include_options ${program_folders})
list(TRANSFORM include_options PREPEND -I)
set(windows_libraries ${score2cs_windows_libraries})
list(TRANSFORM windows_libraries PREPEND -l)
score2cs_write_response_file(posix.rsp ${include_options} ${common_sources}
                             ${score2cs_posix_sources})
score2cs_write_response_file(windows.rsp ${include_options} ${common_sources}
                             ${score2cs_windows_sources} ${windows_libraries})

set(packed_files ${common_sources} ${score2cs_posix_sources} ${score2cs_windows_sources}
                 ${program_headers})
list(REMOVE_DUPLICATES packed_files)
set(SCORE2CS_PROGRAM_SOURCE_FILES)
set(items)
# An item for the file at `path`, packed into `package_folder`; the path
# escaped for MSBuild (its special characters) and then for XML.
function(score2cs_append_packed_item path package_folder)
  string(REPLACE "%" "%25" escaped "${path}")
  string(REPLACE "$" "%24" escaped "${escaped}")
  string(REPLACE "@" "%40" escaped "${escaped}")
  string(REPLACE "'" "%27" escaped "${escaped}")
  string(REPLACE "*" "%2A" escaped "${escaped}")
  string(REPLACE "?" "%3F" escaped "${escaped}")
  string(REPLACE "&" "&amp;" escaped "${escaped}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(REPLACE ">" "&gt;" escaped "${escaped}")
  string(APPEND items "    <None Include=\"${escaped}\" Pack=\"true\" "
                      "PackagePath=\"${package_folder}\" />\n")
  set(items "${items}" PARENT_SCOPE)
endfunction()
foreach(file ${packed_files})
  get_filename_component(folder ${file} DIRECTORY)
  string(REGEX REPLACE "^src/?" "" folder "${folder}")
  list(APPEND SCORE2CS_PROGRAM_SOURCE_FILES ${PROJECT_SOURCE_DIR}/${file})
  score2cs_append_packed_item(${PROJECT_SOURCE_DIR}/${file} source/${folder}/)
endforeach()
foreach(name posix.rsp windows.rsp)
  list(APPEND SCORE2CS_PROGRAM_SOURCE_FILES ${program_sources_dir}/${name})
  score2cs_append_packed_item(${program_sources_dir}/${name} source/)
endforeach()
set(SCORE2CS_PROGRAM_SOURCES_PROPS ${program_sources_dir}/Score2CsSources.props)
file(CONFIGURE OUTPUT ${SCORE2CS_PROGRAM_SOURCES_PROPS} CONTENT
     "<Project>\n  <!-- Written by CMake (cmake/ProgramSources.cmake). -->\n  <ItemGroup>\n${items}  </ItemGroup>\n</Project>\n"
     @ONLY NEWLINE_STYLE LF)
