// A line's words, as LCDd splits them (each case checked against Debian's
// LCDd 0.5.9 with its text driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/CommandWords.h"

namespace {

struct WordsCase {
    const char* pszLine;
    bool bParsed;
    std::vector<std::string> words;
};

TEST(CommandWordsTest, SplitsAsLcddDoes) {
    const WordsCase kCases[] = {
        {"widget_set s w 1 1 text", true, {"widget_set", "s", "w", "1", "1", "text"}},
        {"  a\tb\r", true, {"a", "b"}},
        {"", true, {}},
        {" \t ", true, {}},
        {"a \"b c\" d", true, {"a", "b c", "d"}},
        // Braces quote as well; quotes inside them are plain characters.
        {"a {b \"c\" d}", true, {"a", "b \"c\" d"}},
        {"{}", true, {""}},
        {"\"\"", true, {""}},
        // A quote inside a word joins it; a closing quote ends the word.
        {"ab\"cd\"", true, {"abcd"}},
        {"\"ab\"cd", true, {"ab", "cd"}},
        // Escapes inside quotes: \n and \t, else the character itself.
        {"\"a\\\"b\\\\c\\nd\"", true, {"a\"b\\c\nd"}},
        {"\"a\\tb\\x41\"", true, {"a\tbx41"}},
        {"{a\\}b}", true, {"a}b"}},
        {"'single q'", true, {"'single", "q'"}},
        {"\"unterminated", false, {}},
        {"a {open", false, {"a"}},
        {"\"ends in a backslash\\", false, {}},
    };
    for (const WordsCase& c : kCases) {
        SCOPED_TRACE(c.pszLine);
        std::vector<std::string> words;
        EXPECT_EQ(tavik::SplitCommand(c.pszLine, words), c.bParsed);
        if (c.bParsed) {
            EXPECT_EQ(words, c.words);
        }
    }
}

}  // namespace
