// The generated script of the script benchmarks: blocks of one label each, as many as make the
// size a benchmark asks for.
#pragma once

#include <string>

// One label with a mix of what scripts hold: commands with arguments, full-width text with inline
// variables and click marks, one-byte text, comments and a jump.
inline std::string labelBlock(int n)
{
    std::string number = std::to_string(n);
    return "*label" + number + "\n"
           "mov %" + std::to_string(n % 200) + "," + number + " : add %1,%2*3+4\n"
           "bg \"image\\bg" + number + ".jpg\",2\n"
           "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8%1\x81\x41\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1@\n"
           "; a comment line about the scene\n"
           "\x8E\x84\x82\xCD\x81\x41\x8D\xA1\x93\xFA\x82\xE0\x8A\x77\x8D\x5A\x82\xD6\x8D\x73\x82\xAD\x81\x42\\\n"
           "`An English line of one-byte text.`\n"
           "if %0 > 3 goto *label" + std::to_string(n / 2) + "\n"
           "    wait 100\n";
}
