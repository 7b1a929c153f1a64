// Reads cases "pattern<TAB>subject<TAB>start" (`\\` and `\xHH` escapes) from standard input and
// prints, for each, how often the calls `q` of tests/sqstdlib/data/regexp_query.sq makes (match,
// then two searches from the start offset) stopped at the end of the subject where a matcher
// reading up to the zero byte goes on (sqstd::RexEndReads). Built and run by rex_differential.py.
#include <cstdio>
#include <iostream>
#include <string>

#include "squirrel/stdlib/rex.h"

namespace {

std::string Unescape(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += (char)std::stoi(text.substr(i + 2, 2), nullptr, 16);
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        std::string pattern = Unescape(line.substr(0, tab1));
        std::string subject = Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
        size_t start = std::stoul(line.substr(tab2 + 1));
        const SQChar* error = nullptr;
        SQRex* rex = sqstd_rex_compile(pattern.c_str(), &error);
        long reads = 0;
        if (rex != nullptr) {
            sqstd_rex_match(rex, subject.c_str());
            reads += sqstd::RexEndReads(rex);
            for (int search = 0; search < 2 && start <= subject.size(); ++search) {
                sqstd_rex_search(rex, subject.c_str() + start, nullptr, nullptr);
                reads += sqstd::RexEndReads(rex);
            }
            sqstd_rex_free(rex);
        }
        std::printf("%ld\n", reads);
    }
    return 0;
}
