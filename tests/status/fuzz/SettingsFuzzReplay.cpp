// The settings fuzz target, run under CTest without a fuzzing engine: over
// each seed file given, and over mutations of them drawn from a fixed seed,
// so that the run is the same every time and ends within a few seconds. A
// failing input is written to the current folder as crash-settings.conf.
//
//   tavik_settings_fuzz_replay RUNS SEED_FILE...
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);
// The sanitizers' hook for their last words, where they are linked in.
extern "C" void __sanitizer_set_death_callback(void (*pfn)(void)) __attribute__((weak));

namespace {

// The bytes that mean most to the reader.
const char kTokens[] = "[]=;#\"' \t\r\n\0xX,!pages\npanel\nsize\npins\nfull";

class CMutator {
public:
    explicit CMutator(uint64_t seed) : m_state(seed) {}

    uint32_t Next(uint32_t nBound) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 33) % (nBound ? nBound : 1);
    }

    std::string Mutate(std::string text, const std::vector<std::string>& seeds) {
        const int nSteps = 1 + static_cast<int>(Next(8));
        for (int i = 0; i < nSteps; ++i) {
            const uint32_t nAt = Next(static_cast<uint32_t>(text.size() + 1));
            switch (Next(6)) {
                case 0:  // a token in
                    text.insert(nAt, 1, kTokens[Next(sizeof kTokens - 1)]);
                    break;
                case 1:  // a byte changed
                    if (!text.empty()) text[nAt % text.size()] = static_cast<char>(Next(256));
                    break;
                case 2:  // a run taken out
                    text.erase(nAt, Next(16));
                    break;
                case 3: {  // a run repeated
                    const std::string run = text.substr(nAt, Next(64));
                    text.insert(nAt, run);
                    break;
                }
                case 4: {  // part of another seed
                    const std::string& other = seeds[Next(static_cast<uint32_t>(seeds.size()))];
                    const uint32_t nFrom = Next(static_cast<uint32_t>(other.size() + 1));
                    text.insert(nAt, other.substr(nFrom, Next(128)));
                    break;
                }
                default:  // a long line
                    text.insert(nAt, std::string(Next(300), kTokens[Next(sizeof kTokens - 1)]));
                    break;
            }
        }
        return text;
    }

private:
    uint64_t m_state;
};

// The input being read, for the last words.
const std::string* g_pInput = nullptr;

extern "C" void WriteInput() {
    if (!g_pInput) return;
    if (FILE* pFile = std::fopen("crash-settings.conf", "wb")) {
        std::fwrite(g_pInput->data(), 1, g_pInput->size(), pFile);
        std::fclose(pFile);
        std::fputs("the input is in crash-settings.conf\n", stderr);
    }
}

extern "C" void OnAbort(int) {
    WriteInput();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void Run(const std::string& text) {
    g_pInput = &text;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    g_pInput = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS SEED_FILE...\n", argv[0]);
        return 2;
    }
    const long nRuns = std::stol(argv[1]);
    std::vector<std::string> seeds;
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::signal(SIGABRT, OnAbort);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(WriteInput);
    for (const std::string& seed : seeds) Run(seed);
    CMutator mutator(1);
    for (long n = 0; n < nRuns; ++n) {
        const std::string& seed = seeds[mutator.Next(static_cast<uint32_t>(seeds.size()))];
        Run(mutator.Mutate(seed, seeds));
    }
    std::printf("%ld inputs from %zu seeds: no fault\n", nRuns + static_cast<long>(seeds.size()),
                seeds.size());
    return 0;
}
