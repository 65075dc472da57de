#pragma once
// Windows command-line texts: splitting a parameter text into arguments, and
// writing an argument so that splitting gives it back.
#include <string>
#include <string_view>
#include <vector>

namespace base::process {

// The arguments that the Windows C run time makes of a parameter text (the
// part after the program name): space and tab separate arguments outside
// double quotes; 2n backslashes before a quote give n backslashes and the
// quote opens or closes quoting, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; inside quotes, "" is a literal quote.
std::vector<std::string> split_windows_command_line(std::string_view text);

// The argument with every double quote escaped (the backslashes before it
// doubled, then a backslash), enclosed in double quotes when `quote` is set
// (the backslashes before the closing quote doubled).
std::string quote_windows_argument(std::string_view argument, bool quote);

// The argument enclosed in double quotes, each double quote inside written as
// two (the form MSI property values use) and the backslashes before a quote
// or before the closing quote doubled, so that splitting gives it back too.
std::string quote_windows_argument_doubling_quotes(std::string_view argument);

}  // namespace base::process
