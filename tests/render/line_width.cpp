// Prints the width BigSub's character-width rule gives each UTF-8 line of
// standard input, in thousandths of the font size, one a line: what
// layout_check.sh compares with libass's own measure.
#include <iostream>
#include <string>

#include "core/codecs/codec.h"
#include "core/layout/line_breaks.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << bigsub::line_width(line, bigsub::codec_of(bigsub::Encoding::utf8)) << '\n';
    }
    return 0;
}
