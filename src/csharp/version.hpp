// score2cs's version. Written by CMake from project(VERSION) in
// CMakeLists.txt, which sets it: change it there. Kept in the sources so that a
// compiler given the sources alone builds the same program.
#ifndef SCORE2CS_VERSION_HPP
#define SCORE2CS_VERSION_HPP

#define SCORE2CS_VERSION "1.6.0"

#endif
