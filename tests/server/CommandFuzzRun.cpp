// The fuzz target's bounded run for CTest: inputs made from a seed out of the
// protocol's own words, quotes and stray bytes, so that most reach deep into
// the commands; a failing seed is printed and replays with TAVIK_FUZZ_SEED.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Builds pseudo-random command text and feeds it to the fuzz target defined in CommandFuzz.cpp,
// standing in for the main that libFuzzer would supply. Each seed starts its own generator and
// makes one whole input, so no input depends on those before it. The target reports trouble by
// trapping, which ends the process, so the loop has no result to check. The declaration needs the
// same C linkage as the definition, or the two would not link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);

int main() {
    // Each seed's picks are indexes into this list, so adding, removing or moving a word changes
    // the inputs that known seeds produce.
    const char* const kWords[] = {"hello",
                                  "screen_add",
                                  "screen_del",
                                  "screen_set",
                                  "widget_add",
                                  "widget_del",
                                  "widget_set",
                                  "client_set",
                                  "client_add_key",
                                  "client_del_key",
                                  "menu_add_item",
                                  "backlight",
                                  "output",
                                  "info",
                                  "noop",
                                  "sleep",
                                  "s",
                                  "t",
                                  "w",
                                  "f",
                                  "-in",
                                  "-name",
                                  "-priority",
                                  "foreground",
                                  "alert",
                                  "-wid",
                                  "-hgt",
                                  "-timeout",
                                  "-heartbeat",
                                  "string",
                                  "title",
                                  "hbar",
                                  "vbar",
                                  "icon",
                                  "scroller",
                                  "frame",
                                  "num",
                                  "h",
                                  "v",
                                  "m",
                                  "0",
                                  "1",
                                  "2",
                                  "16",
                                  "40",
                                  "-1",
                                  "99999999",
                                  "HEART_FILLED",
                                  "\"quoted text\"",
                                  "{braced}",
                                  "\"",
                                  "{",
                                  "\\",
                                  "\t",
                                  "\r"};
    const char* pszSeed = std::getenv("TAVIK_FUZZ_SEED");
    // Text that is not a number comes out of strtoul as 0, which then runs as seed 0.
    const unsigned nFirst = pszSeed ? static_cast<unsigned>(std::strtoul(pszSeed, nullptr, 10)) : 1;
    const unsigned nCount = pszSeed ? 1 : 3000;
    for (unsigned nSeed = nFirst; nSeed < nFirst + nCount; ++nSeed) {
        // The standard fixes mt19937's sequence, and plain remainders, unlike the library's
        // distributions, keep the picks the same on every standard library.
        std::mt19937 rng(nSeed);
        std::string input;
        // From 0 to 59 lines; with 0 the input is empty, and the target still handles one empty
        // line.
        const int nLines = static_cast<int>(rng() % 60);
        for (int nLine = 0; nLine < nLines; ++nLine) {
            const int nWords = static_cast<int>(rng() % 12);
            for (int i = 0; i < nWords; ++i) {
                // About one piece in ten is a raw byte; when it is 10, a newline, it splits this
                // line in two for the target.
                if (rng() % 10 == 0)
                    input += static_cast<char>(rng() % 256);
                else
                    input += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
                // The space separates the pieces, but after a lone quote or brace it becomes part
                // of the quoted text.
                input += ' ';
            }
            input += '\n';
        }
        // A failure is a crash or a sanitizer's report: say which seed first.
        std::fprintf(stderr, "\rseed %u", nSeed);
        // The seed is already out by now, since stderr is unbuffered, so it survives a crash in
        // this call.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::fprintf(stderr, "\n%u inputs, none failed\n", nCount);
    return 0;
}
