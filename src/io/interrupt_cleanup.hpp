// A file that a run ended from outside removes first: on POSIX systems
// SIGINT and SIGTERM, on Windows Ctrl+C, Ctrl+Break and the console's
// closing. The run then dies as it would have: the signal is raised again
// with its default action, or Windows's default handler ends the process.
// A kill that no program can catch (SIGKILL, TerminateProcess) leaves the
// file. One file at a time; each platform defines these in a file of its own.
#ifndef SCORE2CS_INTERRUPT_CLEANUP_HPP
#define SCORE2CS_INTERRUPT_CLEANUP_HPP

#include <string>

namespace score2cs {

// From now until forget_on_interrupt(), an interrupt removes `path`. The
// path is copied into a fixed buffer, so that the handler allocates
// nothing; one too long for it is not removed (false).
bool remove_on_interrupt(const std::string& path);
void forget_on_interrupt();

}  // namespace score2cs

#endif
