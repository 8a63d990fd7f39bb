// A protocol line as its words, read as LCDd reads them: words part at blanks
// (space, tab, CR); "..." and {...} quote, within a word too (ab"cd" is abcd),
// and a closing quote ends the word; inside quotes a backslash takes the next
// character as it is, save \n and \t, a newline and a tab.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// False when a quote is left open; words then holds what came before it.
bool SplitCommand(std::string_view line, std::vector<std::string>& words);

}  // namespace tavik
