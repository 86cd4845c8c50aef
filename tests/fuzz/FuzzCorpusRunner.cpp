// Runs a fuzz target without libFuzzer: every file of the seed corpus, then seeded mutations of them
// for a bounded time. Deterministic for one seed, so a failure can be replayed. Usage:
//   runner CORPUS_DIR [--seconds N] [--seed S] [--runs N]
// A failing input is written to fuzz-failure.bin in the working folder.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// The input under test, written out when the target aborts so that the failure can be replayed.
const Bytes* current = nullptr;

void saveCurrent(int) {
    if (current) {
        if (FILE* f = std::fopen("fuzz-failure.bin", "wb")) {
            std::fwrite(current->data(), 1, current->size(), f);
            std::fclose(f);
            std::fprintf(stderr, "the failing input is in fuzz-failure.bin\n");
        }
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void run(const Bytes& b) {
    current = &b;
    LLVMFuzzerTestOneInput(b.data(), b.size());
    current = nullptr;
}

struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

// Pieces that reach the decoder's corners: types, ranges, escapes, characters that are not one unit.
const char* const tokens[] = {
    "\"kind\":\"knock\"",
    "\"kind\":\"answer\"",
    "\"kind\":\"home\"",
    "\"colour\":",
    "\"preset\":",
    "\"events\":[",
    "\"note\":\"",
    "\"pet\":\"",
    "\"id\":\"",
    "1e300",
    "-1",
    "3.5",
    "9223372036854775808",
    "true",
    "null",
    "\\u0000",
    "\\ud800",
    "\\u202e",
    "\\r\\n",
    "\u0301",
    "\U0001F468\u200D\U0001F469",
    "\xff\xfe",
    "[[[[[[[[",
    "{\"a\":{\"b\":",
    "\"fed\",",
    "\"",
    "\\",
    ",",
    "}",
    "]",
};

Bytes mutate(const std::vector<Bytes>& seeds, Random& r) {
    Bytes b = seeds[r.below(seeds.size())];
    const int steps = 1 + int(r.below(6));
    for (int i = 0; i < steps; ++i) {
        switch (r.below(6)) {
        case 0: // flip a bit
            if (!b.empty()) b[r.below(b.size())] ^= uint8_t(1u << r.below(8));
            break;
        case 1: // drop a run
            if (!b.empty()) {
                const size_t at = r.below(b.size());
                b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + r.below(16))));
            }
            break;
        case 2: { // insert a token
            const char* t = tokens[r.below(std::size(tokens))];
            b.insert(b.begin() + long(r.below(b.size() + 1)), t, t + std::strlen(t));
            break;
        }
        case 3: { // splice in part of another seed
            const Bytes& o = seeds[r.below(seeds.size())];
            if (o.empty()) break;
            const size_t from = r.below(o.size());
            const size_t len = 1 + r.below(o.size() - from);
            b.insert(b.begin() + long(r.below(b.size() + 1)), o.begin() + long(from),
                     o.begin() + long(from + len));
            break;
        }
        case 4: // a random byte
            b.insert(b.begin() + long(r.below(b.size() + 1)), uint8_t(r.next()));
            break;
        case 5: { // repeat a run: long texts and deep nesting
            if (b.empty()) break;
            const size_t at = r.below(b.size());
            const Bytes run(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + r.below(8))));
            const size_t times = 1 + r.below(600);
            for (size_t k = 0; k < times && b.size() < 9000; ++k)
                b.insert(b.begin() + long(at), run.begin(), run.end());
            break;
        }
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [--seconds N] [--seed S] [--runs N]\n", argv[0]);
        return 2;
    }
    double seconds = 3;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    long runs = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 0) | 1;
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atol(argv[i + 1]);
    }

    std::vector<Bytes> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }
    std::signal(SIGABRT, saveCurrent);
    for (const Bytes& s : seeds)
        run(s);

    Random r{seed};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long done = 0;
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < end) {
        run(mutate(seeds, r));
        ++done;
    }
    std::printf("%zu seeds and %ld mutations: no failure\n", seeds.size(), done);
    return 0;
}
