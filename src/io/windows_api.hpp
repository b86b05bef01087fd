// The Win32 API as score2cs's Windows files include it: without the rarely
// used parts, and without the min and max macros that break <algorithm>.
#ifndef SCORE2CS_WINDOWS_API_HPP
#define SCORE2CS_WINDOWS_API_HPP

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif
