// Prints the code page BigSub detects for each file named, one per line:
// for comparing the detector with others on real and short files
// (bench/detect.sh).
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "core/codecs/encoding.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::cout << bigsub::encoding_name(bigsub::detect_encoding(bytes)) << '\t' << argv[i]
                  << '\n';
    }
    return 0;
}
