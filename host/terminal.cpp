// Asks the system for the terminal's size: the TIOCGWINSZ request on POSIX
// systems, the console's screen buffer on Windows.
#include "host/terminal.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vcfhost {

int TerminalColumns(std::FILE *stream) {
#if defined(_WIN32)
  const int fd = _fileno(stream);
  if (fd < 0 || !_isatty(fd)) return 0;
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  const int fd = fileno(stream);
  if (fd < 0 || !isatty(fd)) return 0;
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

}  // namespace vcfhost
