#pragma once

#include <string>
#include <string_view>

namespace kelvora::platform {

// Bytes from the machine as UTF-8 text: each ill-formed sequence (each maximal
// start of a well-formed sequence that breaks off, or a byte that starts none)
// becomes one U+FFFD, as the Unicode standard recommends. Valid text, NULs
// included, comes back unchanged.
std::string decodeUTF8Lossy(std::string_view bytes);

// Text from outside (a server's record or message, a peer on the network) as
// it may go to a terminal or into a line of output: decoded as above, then
// each control character shown as an escape, so that none can move the
// cursor, restyle the terminal or start a line or a column of its own: TAB,
// LF and CR as \t, \n and \r, the rest of C0 and DEL as \x1b and the like,
// C1 (U+0080 to U+009F) as \u009b and the like. A backslash becomes \\, so
// that an escape shown is always one that was made. Other text, Japanese
// included, comes back unchanged.
std::string escapeForTerminal(std::string_view bytes);

}  // namespace kelvora::platform
